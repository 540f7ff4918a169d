// lyrafold: turns a "Schedule Detail" print into a document by expanding
// a user's template file. Declarations shared by every stage.
#ifndef LYRAFOLD_H
#define LYRAFOLD_H

#include <string_view>

namespace lyrafold {

// The version shown in the usage line.
inline constexpr const char* version = "1.2";

// Letter-case folding for the letters A to Z only, never by locale.
inline unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Whole texts equal, ignoring the case of A to Z.
inline bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace lyrafold

#endif
