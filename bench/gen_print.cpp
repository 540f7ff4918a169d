// gen_print: writes a Schedule Detail print to the standard output.
//   gen_print [-s SEED] [-n SONGS] [-u PERCENT] [-a] [SIZE]
// SIZE is a byte count, with k, M or G for thousands, millions or billions
// of bytes; the print ends with the first whole song that reaches it. With
// -n the print holds exactly SONGS songs instead. The seed is 1 by default.
// With -u about PERCENT in 100 letters of the titles, lyrics and names are
// letters beyond ASCII, in UTF-8. With -a about a word in eight of the
// titles and lyrics is a Spanish, German, French or Korean word, a line
// now and then is in curly quotes or ends in one, and one lyric line in
// twenty-five is in Korean (UTF-8).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "print_gen.h"

namespace {

bool parse_number(const char* text, uint64_t& value) {
    char* end = nullptr;
    unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text) return false;
    std::string unit = end;
    if (unit == "k") n *= 1000ull;
    else if (unit == "M") n *= 1000000ull;
    else if (unit == "G") n *= 1000000000ull;
    else if (!unit.empty()) return false;
    value = n;
    return true;
}

int usage() {
    std::fputs("Usage: gen_print [-s SEED] [-n SONGS] [-u PERCENT] [-a] [SIZE]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    lyrafold::bench::print_shape shape;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-a") {
            shape.accented = true;
        } else if ((arg == "-s" || arg == "-n" || arg == "-u") && i + 1 < argc) {
            uint64_t& value = arg == "-s" ? shape.seed : arg == "-n" ? shape.songs : shape.beyond;
            if (!parse_number(argv[++i], value)) return usage();
            if (arg == "-u" && value > 100) return usage();
        } else if (!parse_number(argv[i], shape.size)) {
            return usage();
        }
    }
    if (shape.size == 0 && shape.songs == 0) return usage();
    bool ok = true;
    lyrafold::bench::make_print(shape, [&](std::string_view piece) {
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) ok = false;
    });
    if (std::fflush(stdout) != 0) ok = false;
    if (!ok) {
        std::perror("gen_print");
        return 1;
    }
    return 0;
}
