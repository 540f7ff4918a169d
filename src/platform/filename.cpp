/*
 * Turns title text into a file name in stages: characters are replaced or dropped, the ends
 * trimmed, the stem cut to length and marked if it is a device name, then numbered until its
 * case-folded key is new. song_file_name puts the padded number in front and leaves the rest to
 * safe_file_name. The only state kept between calls is the caller's used_names, so one set has to
 * serve a whole run for its names to stay distinct.
 */
#include "platform/filename.h"

#include <algorithm>

#include "platform/bytescan.h"
#include "platform/unicode.h"

namespace lyrafold {

namespace {

// The capital of a letter that file systems fold, or c itself.
char32_t capital(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    // 0xF7 is the division sign; less 0x20 it would fold into the multiplication sign, a different
    // character.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20; // Latin-1
    if (c == 0xFF) return 0x178;
    // 0x3C2, the final sigma, stays as it is: no capital lies 0x20 below it.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20; // Greek
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;               // Cyrillic
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

bool is_forbidden(char32_t c) {
    switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
    default: return false;
    }
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Drops spaces and dots from the end of name.
void trim_end(std::string& name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
}

// The start of name that fits in most bytes, cut where a character begins.
void cut_to(std::string& name, size_t most) {
    if (name.size() <= most) return;
    size_t at = 0;
    while (at < name.size()) {
        size_t next = at;
        next_char(name, next);
        if (next > most) break;
        at = next;
    }
    name.resize(at);
}

// Whether Windows takes the name, up to its first dot and less the spaces
// before that, for a device.
bool is_device(std::string_view name) {
    // The key puts the base in capitals, so "con .txt" gives "CON ", and then "CON" once the space
    // is gone.
    std::string base = file_name_key(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0))
        return base[3] >= '1' && base[3] <= '9';
    // COM and LPT with a superscript one, two or three.
    if (base.size() == 5 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0))
        return base.compare(3, 2, "\xC2\xB9") == 0 || base.compare(3, 2, "\xC2\xB2") == 0 ||
               base.compare(3, 2, "\xC2\xB3") == 0;
    return false;
}

} // namespace

std::string file_name_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        size_t from = at;
        char32_t c = next_char(name, at);
        char32_t up = capital(c);
        // Copying the source bytes, not re-encoding c, keeps ill-formed bytes as they were, so
        // names that differ only in them keep different keys.
        if (up == c) key.append(name.substr(from, at - from));
        else add_utf8(key, up);
    }
    return key;
}

std::string safe_file_name(std::string_view wanted, std::string_view extension, used_names& used) {
    std::string stem;
    stem.reserve(wanted.size());
    for (size_t at = 0; at < wanted.size();) {
        size_t from = at;
        char32_t c = next_char(wanted, at);
        bool well_formed = c != replacement_char || at - from == 3; // U+FFFD itself is three bytes
        char put = !well_formed || is_forbidden(c) ? '_' : is_control(c) ? ' ' : 0;
        // A space is added only after something other than a space, which drops leading ones and
        // makes a run one.
        if (put == ' ' || c == ' ') {
            if (!stem.empty() && stem.back() != ' ') stem += ' ';
        } else if (put) {
            stem += put;
        } else if (!(stem.empty() && c == '.')) {
            stem.append(wanted.substr(from, at - from));
        }
    }
    trim_end(stem);
    if (stem.empty()) stem = "_";

    std::string ending = extension.empty() ? std::string() : "." + std::string(extension);
    // With "xml" the ending takes 4 bytes and leaves 116 for stem and suffix: 38 Korean characters
    // of three bytes each, 114 in all.
    size_t room = file_name_most - ending.size();
    std::string name;
    for (unsigned copy = 1;; ++copy) {
        std::string suffix = copy == 1 ? std::string() : " (" + std::to_string(copy) + ")";
        // Each try starts from the whole stem, as a longer suffix leaves less room.
        std::string cut = stem;
        cut_to(cut, room - suffix.size());
        trim_end(cut);
        if (cut.empty()) cut = "_";
        if (is_device(cut)) {
            // The mark goes before the first dot, since is_device looks no further: "con.txt"
            // becomes "con_.txt". It adds a byte, hence the second cut.
            size_t dot = cut.find('.');
            cut.insert(dot == std::string::npos ? cut.size() : dot, "_");
            cut_to(cut, room - suffix.size());
            trim_end(cut);
        }
        name = cut + suffix + ending;
        // The insert both tests the name and records it; "a.xml" after "A.xml" fails here and
        // becomes "a (2).xml".
        if (used.insert(file_name_key(name)).second) return name;
    }
}

std::string song_file_name(size_t number, size_t songs, std::string_view title, std::string_view extension,
                           used_names& used) {
    std::string digits = std::to_string(number);
    // Song 7 of 120 gets "007", song 7 of 9 "07".
    size_t width = std::max<size_t>(2, std::to_string(songs).size());
    std::string wanted(digits.size() < width ? width - digits.size() : 0, '0');
    wanted += digits;
    wanted += ' ';
    wanted.append(title.data(), title.size());
    return safe_file_name(wanted, extension, used);
}

} // namespace lyrafold
