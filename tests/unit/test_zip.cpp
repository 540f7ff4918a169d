#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/zip.h"
#include "support.h"

namespace lyrafold::test {
namespace {

TEST(Zip, CrcAndDosTime) {
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32("56789", crc32("1234")), 0xCBF43926u);
    // 3 January 2027, 10:20:31: the seconds in steps of two.
    EXPECT_EQ(dos_date_time({2027, 1, 3, 10, 20, 31}), (47u << 9 | 1u << 5 | 3u) << 16 | (10u << 11 | 20u << 5 | 15u));
    EXPECT_EQ(dos_date_time({1970, 6, 1, 12, 0, 0}), dos_date_time({}));
    EXPECT_EQ(dos_date_time({2200, 1, 1, 0, 0, 0}), dos_date_time({2107, 12, 31, 23, 59, 58}));
}

// The bytes of an archive written through a sink into a string.
struct archive {
    std::string bytes;
    zip_writer zip{[this](std::string_view piece) { bytes.append(piece.data(), piece.size()); }};
};

uint32_t u16_at(const std::string& s, size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

TEST(Zip, HoldsAtMost65535Files) {
    archive a;
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(a.zip.add("f", "", {}));
    size_t size = a.bytes.size();
    EXPECT_FALSE(a.zip.add("one too many", "x", {}));
    EXPECT_EQ(a.bytes.size(), size);
    ASSERT_TRUE(a.zip.finish());
    // The end record's count of files.
    EXPECT_EQ(u16_at(a.bytes, a.bytes.size() - 12), 0xFFFFu);
}

#ifndef _WIN32
// Python's zipfile and unzip read the archive back: names (flagged UTF-8),
// bytes, CRCs, dates, and nothing compressed.
TEST(Zip, ReadBackByZipfileAndUnzip) {
    if (std::system("command -v python3 >/dev/null && command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "python3 or unzip missing";
    archive a;
    zip_time when{2027, 1, 3, 10, 20, 30};
    ASSERT_TRUE(a.zip.add("service-openlyrics/01 Joy to the World.xml", "<song/>\n", when));
    ASSERT_TRUE(a.zip.add("service-openlyrics/04 고요한 밤.xml", std::string("a\0b\xFF\r\n", 6), when));
    ASSERT_TRUE(a.zip.add("empty", "", {}));
    ASSERT_TRUE(a.zip.finish());

    // Files of this test process alone: two builds' tests may run at once.
    std::string zip = temp_file("lyrafold-test-zip") + ".zip", script = temp_file("lyrafold-test-zip") + ".py";
    std::ofstream(zip, std::ios::binary) << a.bytes;
    std::ofstream(script) << R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
want = [("service-openlyrics/01 Joy to the World.xml", b"<song/>\n", (2027, 1, 3, 10, 20, 30)),
        ("service-openlyrics/04 \uace0\uc694\ud55c \ubc24.xml", b"a\0b\xff\r\n", (2027, 1, 3, 10, 20, 30)),
        ("empty", b"", (1980, 1, 1, 0, 0, 0))]
infos = z.infolist()
assert [(i.filename, z.read(i), i.date_time) for i in infos] == want, infos
assert all(i.compress_type == zipfile.ZIP_STORED and i.flag_bits & 0x800 for i in infos)
assert all((i.external_attr >> 16) == 0o100644 for i in infos)
)";
    EXPECT_EQ(std::system(("python3 '" + script + "' '" + zip + "'").c_str()), 0);
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);
    std::remove(zip.c_str());
    std::remove(script.c_str());
}
#endif

} // namespace
} // namespace lyrafold::test
