// Fuzzes the decoder and the encoders, once with each form of the byte
// scanning. The first byte of the input says how the rest is decoded and
// how many bytes one read takes; the rest is the file. Decoded a few bytes
// at a time, the file must give the same text as decoded in one block; in
// text decoding that text is UTF-8. Each encoder then takes it, and what it
// gives must be fit for its format; rtf mode's must be what a plain encoder
// writes one character at a time, for the text and for the raw bytes alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../tests/unit/plain_rtf.h"
#include "harness.h"
#include "platform/bytescan.h"
#include "platform/textfile.h"
#include "platform/unicode.h"
#include "templates/textmode.h"

namespace {

using namespace lyrafold;

// The whole file as the readers see it.
std::string read_all(std::string_view bytes, decoding d, size_t block) {
    text_in f;
    open_in_memory(f, bytes);
    set_decoding(f, d);
    f.mem_block = block;
    std::string text;
    for (;;) {
        int c = get_run(f, text);
        if (c == end_of_file) break;
        text += static_cast<char>(c);
    }
    return text;
}

bool control(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; }

// RTF: 7-bit, no brace or backslash but those escaped, no control character.
bool fit_for_rtf(std::string_view out) {
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x80 || control(c) || c == '\t' || c == '{' || c == '}') return false;
        if (c == '\\') {
            if (++i >= out.size()) return false;
        }
    }
    return true;
}

// HTML and XML: UTF-8, no markup character but the & of an entity, no
// control character.
bool fit_for_markup(std::string_view out) {
    if (!is_utf8(out)) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (control(c) || c == '<' || c == '>' || c == '"' || c == '\'') return false;
        if (c == '&') {
            size_t end = out.find(';', i);
            if (end == std::string_view::npos || end - i > 8) return false;
        }
    }
    return true;
}

// rtf mode's encoder against the plain one, for a field and for the lines
// of a stanza body, which go in by another way.
void same_as_plain_rtf(std::string_view text) {
    std::string out, lines, want;
    bool dropped = add_encoded(out, text, text_mode::rtf);
    if (test::add_plain_rtf(want, text) != dropped || out != want) __builtin_trap();
    if (add_encoded_lines(lines, text, text_mode::rtf) != dropped || lines != want) __builtin_trap();
}

void one_form(const uint8_t* data, size_t size) {
    const decoding ways[] = {decoding::none, decoding::marks, decoding::text};
    decoding d = ways[data[0] % 3];
    size_t block = 1 + data[0] / 3 % 16;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The UTF-8 check, whatever way it takes, agrees with a walk one
    // sequence at a time.
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        size_t walk = 0;
        for (size_t len; walk < bytes.size() && (len = sequence_at(p + walk, bytes.size() - walk)) != 0;) walk += len;
        if (valid_utf8_prefix(bytes) != walk) __builtin_trap();
    }

    same_as_plain_rtf(bytes);
    std::string text = read_all(bytes, d, block);
    if (text != read_all(bytes, d, 0)) __builtin_trap();
    if (d == decoding::text && !is_utf8(text)) __builtin_trap();
    if (!is_utf8(text)) return;
    same_as_plain_rtf(text);

    for (text_mode mode : {text_mode::rtf, text_mode::html, text_mode::xml, text_mode::text}) {
        std::string out;
        add_encoded(out, text, mode);
        bool fit = mode == text_mode::rtf ? fit_for_rtf(out)
                   : mode == text_mode::text ? out == text
                                             : fit_for_markup(out);
        if (!fit) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::each_form([&] { one_form(data, size); });
    return 0;
}
