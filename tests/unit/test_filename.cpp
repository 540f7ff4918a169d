#include <gtest/gtest.h>

#include <string>

#include "platform/filename.h"
#include "platform/bytescan.h"
#include "platform/unicode.h"

namespace lyrafold::test {
namespace {

std::string alone(std::string_view wanted) {
    used_names used;
    return safe_file_name(wanted, "xml", used);
}

TEST(FileName, WhatNoSystemTakesIsReplaced) {
    const std::pair<std::string, std::string> cases[] = {
        {"01 Joy to the World", "01 Joy to the World.xml"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.xml"},
        // Control characters (C0, DEL, C1) are spaces; runs of spaces one.
        {"Tab\there\nand\x7f\xC2\x85 C1", "Tab here and C1.xml"},
        // Spaces and dots at either end: no hidden file, nothing Windows drops.
        {"  ..Title. . ", "Title.xml"},
        {"Ends with a dot.", "Ends with a dot.xml"},
        {"bad\xFF\xC3" "byte", "bad__byte.xml"},
        {"\xEF\xBF\xBD kept", "\xEF\xBF\xBD kept.xml"},
        {"고요한 밤 거룩한 밤", "고요한 밤 거룩한 밤.xml"},
        {"We Give Thee {Offertory & 100%}", "We Give Thee {Offertory & 100%}.xml"},
        {"", "_.xml"},
        {" ... ", "_.xml"},
        // Windows' device names, in any case, before any dot.
        {"CON", "CON_.xml"},
        {"con.old", "con_.old.xml"},
        {"nul .txt", "nul _.txt.xml"},
        {"Lpt9", "Lpt9_.xml"},
        {"aux.", "aux_.xml"},
        {"COM\xC2\xB9", "COM\xC2\xB9_.xml"},
        {"conout$", "conout$_.xml"},
        {"CONSOLE", "CONSOLE.xml"},
        {"COM0", "COM0.xml"},
        {"LPT10", "LPT10.xml"},
    };
    for (const auto& [wanted, name] : cases) EXPECT_EQ(alone(wanted), name) << wanted;
}

TEST(FileName, LongNamesAreCutWhereACharacterBegins) {
    // 50 Korean syllables of three bytes: 38 of them fit before ".xml".
    std::string korean;
    for (int i = 0; i < 50; ++i) korean += "밤";
    std::string name = alone(korean);
    EXPECT_EQ(name, korean.substr(0, 38 * 3) + ".xml");
    // A cut that ends on a space loses the space.
    std::string spaced = std::string(115, 'a') + " bc";
    EXPECT_EQ(alone(spaced), std::string(115, 'a') + ".xml");
    // Every length up to the limit, with a two-byte character at each place.
    for (size_t n = 100; n < 125; ++n) {
        std::string wanted = std::string(n, 'e') + "\xC3\xA9\xC3\xA9";
        std::string got = alone(wanted);
        EXPECT_LE(got.size(), file_name_most);
        EXPECT_TRUE(is_utf8(got)) << n;
    }
}

TEST(FileName, NamesOfOneRunStayApartWhateverTheCase) {
    used_names used;
    const std::pair<std::string, std::string> cases[] = {
        {"Amazing Grace", "Amazing Grace.xml"},
        {"Amazing Grace", "Amazing Grace (2).xml"},
        {"AMAZING GRACE", "AMAZING GRACE (3).xml"},
        {"amazing grace (2)", "amazing grace (2) (2).xml"},
        {"Élan", "Élan.xml"},
        {"élan", "élan (2).xml"},
        {"Ночь", "Ночь.xml"},
        {"НОЧЬ", "НОЧЬ (2).xml"},
        {"a:b", "a_b.xml"},
        {"a_b", "a_b (2).xml"},
    };
    for (const auto& [wanted, name] : cases) EXPECT_EQ(safe_file_name(wanted, "xml", used), name) << wanted;
    // The mark of a second copy still fits within the limit.
    std::string long_title(200, 'x');
    std::string first = safe_file_name(long_title, "xml", used), second = safe_file_name(long_title, "xml", used);
    EXPECT_EQ(first.size(), file_name_most);
    EXPECT_EQ(second, std::string(file_name_most - 8, 'x') + " (2).xml");
}

TEST(FileName, SongNamesStartWithTheirNumber) {
    used_names used;
    EXPECT_EQ(song_file_name(1, 8, "Joy to the World", "xml", used), "01 Joy to the World.xml");
    EXPECT_EQ(song_file_name(2, 8, "Joy to the World", "xml", used), "02 Joy to the World.xml");
    EXPECT_EQ(song_file_name(7, 120, "Con", "xml", used), "007 Con.xml");
    EXPECT_EQ(song_file_name(12, 12, "", "xml", used), "12.xml");
    EXPECT_EQ(safe_file_name("no extension.", "", used), "no extension");
}

} // namespace
} // namespace lyrafold::test
