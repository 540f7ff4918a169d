// Text modes: what a template says it writes, and how the print's texts
// are made fit for it. In raw mode (the default) they are copied into the
// output as they are, markup and codes included; in the other modes they
// are data, encoded for the output's format (add_encoded).
#ifndef LYRAFOLD_TEMPLATES_TEXTMODE_H
#define LYRAFOLD_TEMPLATES_TEXTMODE_H

#include <string>
#include <string_view>

namespace lyrafold {

enum class text_mode : unsigned char { raw, rtf, html, xml, text, chordpro };

// Whether the mode leaves out control characters (rtf, html, xml, chordpro).
inline bool drops_controls(text_mode mode) {
    return mode == text_mode::rtf || mode == text_mode::html || mode == text_mode::xml || mode == text_mode::chordpro;
}
// The control characters such a mode leaves out: all below 0x20 but a tab
// and a line feed.
inline bool is_dropped_control(unsigned char b) { return b < 0x20 && b != '\t' && b != '\n'; }

// The mode a "%!text" line names (letter case aside); false when it names
// none.
bool find_mode(std::string_view name, text_mode& mode);
// The extension of a mode's default output name.
std::string_view mode_extension(text_mode mode);

// Encoding: what a mode does to a text of the print to make it fit for its
// format. add_encoded appends UTF-8 text to out, encoded for mode:
//  - rtf: a backslash and the braces get a backslash, a tab is "\tab ",
//    every character beyond ASCII is "\uN", a space and one fallback (the
//    character's Windows-1252 byte as "\'hh", or "?" when that code page
//    lacks it); N is signed 16-bit, and a character above U+FFFF is its
//    UTF-16 surrogate pair, each half with its fallback "?". The output is
//    7-bit.
//  - html, xml: & < > " ' are entities; the output is UTF-8.
//  - chordpro: a backslash and the braces get a backslash, as a directive's
//    argument wants them (add_encoded_lines for a stanza's lyric lines);
//    the output is UTF-8.
//  - text, raw: the text as it is.
// In rtf, html, xml and chordpro the control characters below 0x20 other
// than tab and line feed are left out, since those formats cannot hold
// them; a byte that is not part of well-formed UTF-8 is U+FFFD. Returns
// true when it left out a control character. A caller that knows text to
// be well-formed UTF-8 (a text of a decoded print) says so by well_formed,
// and spares the check; the output is the same.
bool add_encoded(std::string& out, std::string_view text, text_mode mode, bool well_formed = false);
// The same for the lines of a stanza body. In chordpro mode they are lyric
// lines, where a "[" opens a chord and a "#" a comment: a backslash, "{",
// "[" and "#" get a backslash ("}" and "]" open nothing there and stay as
// they are). In every other mode as add_encoded.
bool add_encoded_lines(std::string& out, std::string_view lines, text_mode mode, bool well_formed = false);
// Whether add_encoded gives text as it is in mode (it may say no to a text
// that it would give as it is).
bool encodes_nothing(std::string_view text, text_mode mode);

} // namespace lyrafold

#endif
