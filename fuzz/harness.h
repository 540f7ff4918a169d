// What both fuzz harnesses share: one conversion run in memory through the
// same functions a run of the program uses, from a fresh table.
#ifndef LYRAFOLD_FUZZ_HARNESS_H
#define LYRAFOLD_FUZZ_HARNESS_H

#include <cstdio>
#include <string_view>
#include <vector>

#include "run.h"

namespace lyrafold::fuzz {

// The output goes into a buffer of fixed size that fails when it is full,
// as a full disk would: a template may legitimately ask for an output of
// any size, and a run must stop once nothing more can be written.
inline constexpr size_t output_room = 1 << 12;

inline void convert(std::string_view file_text, std::string_view print) {
    {
        text_in file;
        open_in_memory(file, file_text);
        load_template(file);
    }
    text_in in;
    open_in_memory(in, print);
    static std::vector<char> room(output_room);
    text_out out;
    open_out_memory(out, nullptr);
    out.fp = fmemopen(room.data(), room.size(), "w");
    if (!out.fp) return;
    std::setvbuf(out.fp, nullptr, _IONBF, 0);
    lyrafold::convert(in, out);
    close_out(out);
}

} // namespace lyrafold::fuzz

#endif
