// Fuzzes a whole conversion in each text mode: the first byte of the input
// chooses the mode, the rest is the print, converted with a template that
// shows every field of it. In every mode but raw the print's texts are data:
// none of them may reach a code, so the run never warns of a loop nor stops
// for codes that multiply, and the output holds nothing that its format
// would read as markup but what the template wrote (which uses none in
// RTF, HTML and XML, and no brace or backslash in ChordPro).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "platform/bytescan.h"
#include "platform/filename.h"

namespace {

using namespace lyrafold;

const char* const modes[] = {"raw", "rtf", "html", "xml", "text", "chordpro"};

// Every field, and a Line text with a code in it; no character of it is
// markup in RTF, HTML or XML.
const char body[] =
    "%Schedule\n[%S]%C\n%\\\n"
    "%Song\n(%T)%s|%A|%L|%c|\n%\\\n"
    "%Stanza\n=%t %n=%z\n%\\\n"
    "%Chorus\n*%t %n*%z\n%\\\n"
    "%Line\n/%K/\n%\\\n"
    "%Kept\n100%%\n%\\\n";

// The same fields as a file a song, with the verse codes and tests.
const char songs_body[] =
    "%!song-files txt\n"
    "%Schedule\n[%S]%C\n%\\\n"
    "%Song\n(%T)%0 =%,=%s|%$|%L|%c|\n%\\\n"
    "%Names\n;%K;\n%\\\n"
    "%Stanza\n%{&%{!'=%- %t %n=%}%z%{.+%|/%}%}\n%\\\n"
    "%Line\n/%K/\n%\\\n"
    "%Kept\n100%%\n%\\\n";

// What a text of the mode may hold: nothing its format would read as markup
// but what the template wrote, and UTF-8 but in RTF.
void check_text(std::string_view mode, const std::string& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (mode == "rtf") {
            if (c >= 0x80 || c == '{' || c == '}') __builtin_trap();
            if (c == '\\') ++i;
        } else if (mode == "chordpro") {
            // No brace opens a directive, and a backslash stands only
            // before a character it makes text.
            if (c == '{') __builtin_trap();
            if (c == '\\') {
                if (i + 1 == out.size() || std::string_view("\\{}[#").find(out[i + 1]) == std::string_view::npos)
                    __builtin_trap();
                ++i;
            }
        } else if (mode != "text") {
            if (c == '<' || c == '>' || c == '"' || c == '\'') __builtin_trap();
        }
    }
    if (mode != "rtf" && !is_utf8(out)) __builtin_trap();
}

// The print's songs as files of their own: the run ends, each file's text
// holds no markup of the print, and the names are safe and all different.
void check_song_files(std::string_view mode, std::string_view print) {
    std::string file_text = "%!text " + std::string(mode) + "\n" + songs_body;
    fuzz::same_in_every_form([&] {
        run_state r;
        fuzz::load_in_memory(r, file_text);
        if (r.song_files != "txt") __builtin_trap();
        text_in in;
        open_in_memory(in, print);
        std::vector<song_file> files;
        size_t songs = 0;
        if (!convert_songs(r, in, files, songs)) __builtin_trap();
        used_names used;
        std::string all;
        for (const song_file& f : files) {
            if (f.number < 1 || f.number > songs) __builtin_trap();
            std::string name = song_file_name(f.number, songs, f.title, "txt", used);
            if (name.size() > file_name_most || !is_utf8(name) ||
                name.find_first_of("/\\:*?\"<>|") != std::string::npos)
                __builtin_trap();
            for (unsigned char c : name)
                if (c < 0x20 || c == 0x7f) __builtin_trap();
            check_text(mode, f.text);
            all += name + '\0' + f.text + '\0';
        }
        if (used.size() != files.size()) __builtin_trap();
        return all;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string_view mode = modes[data[0] % std::size(modes)];
    std::string file_text = "%!text " + std::string(mode) + "\n" + body;
    std::string_view print(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode == "raw") {
        // The print may multiply codes here: the output is bounded.
        fuzz::convert(file_text, print);
        return 0;
    }

    // Unbounded in memory, once with each form of the byte scanning, which
    // must agree.
    std::string out = fuzz::same_in_every_form([&] {
        run_state r;
        fuzz::load_in_memory(r, file_text);
        text_in in;
        open_in_memory(in, print);
        std::string result;
        text_out to;
        open_out_memory(to, &result);
        // The titles and any warning go to the error stream, which the
        // fuzzer silences; whether the run stopped is what counts here.
        bool ended = convert(r, in, to);
        close_out(to);
        if (!ended) __builtin_trap();
        return result;
    });

    check_text(mode, out);
    check_song_files(mode, print);
    return 0;
}
