// What the fuzz harnesses share: one conversion run in memory through the
// same functions a run of the program uses, in a fresh run, once with each
// form of the byte scanning the build has; every form must give the same
// bytes.
#ifndef LYRAFOLD_FUZZ_HARNESS_H
#define LYRAFOLD_FUZZ_HARNESS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytescan.h"
#include "run.h"

namespace lyrafold::fuzz {

// The output goes into a buffer of fixed size that fails when it is full,
// as a full disk would: a template may legitimately ask for an output of
// any size, and a run must stop once nothing more can be written.
inline constexpr size_t output_room = 1 << 12;

// The template file_text read into the run r.
inline void load_in_memory(run_state& r, std::string_view file_text) {
    text_in file;
    open_in_memory(file, file_text);
    load_template(r, file);
}

// One conversion in the form in use; its output as far as the room holds it.
inline std::string convert_once(std::string_view file_text, std::string_view print) {
    run_state r;
    load_in_memory(r, file_text);
    text_in in;
    open_in_memory(in, print);
    static std::vector<char> room(output_room);
    text_out out;
    open_out_memory(out, nullptr);
    out.fp = fmemopen(room.data(), room.size(), "w");
    if (!out.fp) return {};
    std::setvbuf(out.fp, nullptr, _IONBF, 0);
    lyrafold::convert(r, in, out);
    flush_out(out);
    long written = std::ftell(out.fp);
    close_out(out);
    return std::string(room.data(), written > 0 ? static_cast<size_t>(written) : 0);
}

// Runs f once with each form of the byte scanning; the form in use is the
// processor's again afterwards.
// The run's time (the code that writes it) is fixed, so that two runs of
// one input give the same bytes whatever the clock does between them.
template <class F>
void each_form(F f) {
    setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
    for (scan_form form : scan_forms()) {
        use_scan_form(form);
        f();
    }
    use_scan_form(best_scan_form());
}

// Runs f, which gives the bytes of a run, once with each form: every form
// must give the same bytes, which are returned.
template <class F>
std::string same_in_every_form(F f) {
    std::vector<std::string> outputs;
    each_form([&] { outputs.push_back(f()); });
    for (const std::string& output : outputs)
        if (output != outputs[0]) __builtin_trap();
    return outputs[0];
}

inline void convert(std::string_view file_text, std::string_view print) {
    same_in_every_form([&] { return convert_once(file_text, print); });
}

} // namespace lyrafold::fuzz

#endif
