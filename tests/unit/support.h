// Helpers for the unit tests: run the readers and the expander on texts in
// memory.
#ifndef LYRAFOLD_TEST_SUPPORT_H
#define LYRAFOLD_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "frontend/frontend.h"
#include "lyrafold.h"
#include "reader/reader.h"
#include "run.h"
#include "templates/templates.h"

namespace lyrafold::test {

using namespace std::string_literals;

// A fresh run with the template file text loaded.
inline std::unique_ptr<run_state> loaded(std::string_view file_text) {
    auto r = std::make_unique<run_state>();
    text_in f;
    open_in_memory(f, file_text);
    lyrafold::load_template(*r, f);
    return r;
}

// Expands the Schedule template of file_text over print, as a run does
// after its files are open; the output keeps its CR LF line ends.
inline std::string convert(std::string_view file_text, std::string_view print) {
    auto r = loaded(file_text);
    text_in in;
    open_in_memory(in, print);
    std::string result;
    text_out out;
    open_out_memory(out, &result);
    lyrafold::convert(*r, in, out);
    close_out(out);
    return result;
}

// Expands text in r with no print, as if both loops ran already, so that
// "%C" and "%s" address slots 19 and 67 like the others; the output keeps
// its CR LF line ends.
inline std::string expand_in_loops(run_state& r, std::string_view text) {
    text_in in;
    open_in_memory(in, "");
    std::string result;
    text_out out;
    open_out_memory(out, &result);
    r.in_songs = r.in_stanzas = true;
    put_text(r, out, text, in);
    r.in_songs = r.in_stanzas = false;
    close_out(out);
    return result;
}

// The same with CR LF turned back into LF, for readable expectations.
inline std::string convert_lf(std::string_view file_text, std::string_view print) {
    std::string crlf = convert(file_text, print), lf;
    for (size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) lf += crlf[i];
    return lf;
}

// A path in the temporary folder for a file of this test process alone,
// name plus the process id: the runs of two builds' tests at once write
// files of their own.
inline std::string temp_file(std::string_view name) {
#if defined(_WIN32)
    long id = _getpid();
#else
    long id = static_cast<long>(getpid());
#endif
    return testing::TempDir() + "/" + std::string(name) + "-" + std::to_string(id) + ".txt";
}

// Writes bytes to a file as they are; false when it cannot be written.
inline bool write_bytes(const std::string& path, std::string_view bytes) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    return std::fclose(fp) == 0 && ok;
}

// Sets the song text of r directly, cursor at its start; the splitter
// finds its line ends itself.
inline void set_song(run_state& r, std::string_view text) {
    r.song.text.assign(text.data(), text.size());
    r.song.cursor = 0;
    r.song.ends.clear();
}

} // namespace lyrafold::test

#endif
