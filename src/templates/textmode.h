// Text modes: what a template says it writes, and how the print's texts
// are made fit for it. In raw mode (the default) they are copied into the
// output as they are, markup and codes included; in the other modes they
// are data, escaped for the output's format.
#ifndef LYRAFOLD_TEMPLATES_TEXTMODE_H
#define LYRAFOLD_TEMPLATES_TEXTMODE_H

#include <string>
#include <string_view>

namespace lyrafold {

enum class text_mode : unsigned char { raw, rtf, html, xml, text, chordpro };

// The text mode of the template read last ("%!text MODE"; raw without one).
// The print readers store their fields for it and count widths in
// characters in every mode but raw.
extern text_mode tmode;
// Whether the template read last has a "%!text" line at all (one naming an
// unknown mode, read as raw, too): the default output name follows it.
extern bool mode_declared;
// Set when a store left out control characters that the mode's format
// cannot hold; the song reader reports it once for the song.
extern bool left_out;
// Whether the mode leaves out control characters (rtf, html, xml, chordpro).
inline bool drops_controls(text_mode mode) {
    return mode == text_mode::rtf || mode == text_mode::html || mode == text_mode::xml || mode == text_mode::chordpro;
}

// The mode a "%!text" line names (letter case aside); false when it names
// none.
bool find_mode(std::string_view name, text_mode& mode);
// The name of a mode, and the extension of the default output name.
std::string_view mode_name(text_mode mode);
std::string_view mode_extension(text_mode mode);

// Appends UTF-8 text to out, escaped for mode:
//  - rtf: a backslash and the braces get a backslash, a tab is "\tab ",
//    every character beyond ASCII is "\uN", a space and one fallback (the
//    character's Windows-1252 byte as "\'hh", or "?" when that code page
//    lacks it); N is signed 16-bit, and a character above U+FFFF is its
//    UTF-16 surrogate pair, each half with its fallback "?". The output is
//    7-bit.
//  - html, xml: & < > " ' are entities; the output is UTF-8.
//  - chordpro: a backslash and the braces get a backslash, as a directive's
//    argument wants them (add_escaped_lines for a stanza's lyric lines);
//    the output is UTF-8.
//  - text, raw: the text as it is.
// In rtf, html, xml and chordpro the control characters below 0x20 other
// than tab and line feed are left out, since those formats cannot hold
// them; a byte that is not part of well-formed UTF-8 is U+FFFD. Returns
// true when it left out a control character.
bool add_escaped(std::string& out, std::string_view text, text_mode mode);
// The same for the lines of a stanza body. In chordpro mode they are lyric
// lines, where a "[" opens a chord and a "#" a comment: a backslash, "{",
// "[" and "#" get a backslash ("}" and "]" open nothing there and stay as
// they are). In every other mode as add_escaped.
bool add_escaped_lines(std::string& out, std::string_view lines, text_mode mode);
// Whether add_escaped gives text as it is in mode (it may say no to a text
// that it would give as it is).
bool escapes_nothing(std::string_view text, text_mode mode);

} // namespace lyrafold

#endif
