// File names made from a song's number and title, safe on every system the
// program runs on: what Windows forbids in a name is replaced, a name that
// Windows keeps for a device gets a mark, the name stays within 120 bytes,
// and two songs of one run never get names that a file system which ignores
// letter case would take for one.
#ifndef LYRAFOLD_PLATFORM_FILENAME_H
#define LYRAFOLD_PLATFORM_FILENAME_H

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace lyrafold {

// The longest file name made, in bytes, extension included.
inline constexpr size_t file_name_most = 120;

// The names a run has given so far, each as file_name_key makes it.
using used_names = std::set<std::string>;

// The form of a name that a file system which ignores letter case compares:
// letters of ASCII, Latin-1, Greek and Cyrillic in capitals, everything
// else as it is.
std::string file_name_key(std::string_view name);

// A safe file name for wanted (UTF-8 text, any bytes), ending in "." and
// extension (a short one that is safe, say "xml"; none when empty), not
// yet in used; it is added to used. In wanted:
//  - / \ : * ? " < > | and each byte that is not UTF-8 become "_";
//  - control characters (C0, DEL, C1) become spaces; runs of spaces are
//    one; spaces and dots are dropped from both ends;
//  - the name is cut at a character boundary to keep within
//    file_name_most bytes;
//  - a device name of Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to
//    LPT9, CONIN$, CONOUT$, in any case, before any dot) gets a "_";
//  - a name already used gets " (2)", " (3)" and so on;
//  - nothing left gives "_".
// Any other character stays: a Korean title stays Korean.
std::string safe_file_name(std::string_view wanted, std::string_view extension, used_names& used);

// The file name of song number (counted from 1) of a run of songs: the
// number with leading zeros to two digits, or to as many as songs has,
// a space and the title ("01 Joy to the World.xml").
std::string song_file_name(size_t number, size_t songs, std::string_view title, std::string_view extension,
                           used_names& used);

} // namespace lyrafold

#endif
