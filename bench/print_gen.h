// Makes Schedule Detail prints for the benchmarks: songs of 4 to 12 stanzas
// with their tag lines, credit and field lines, page-break blocks and page
// footers every page, CR LF line ends as the printed form has them. The
// same seed always gives the same bytes. With letters beyond ASCII, the
// columns of the credit, field and footer lines count characters, as a
// print of such songs lines them up.
#ifndef LYRAFOLD_BENCH_PRINT_GEN_H
#define LYRAFOLD_BENCH_PRINT_GEN_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lyrafold::bench {

struct print_shape {
    uint64_t seed = 1;
    uint64_t size = 0;   // at least this many bytes (whole songs), when songs is 0
    uint64_t songs = 0;  // exactly this many songs, when not 0
    uint64_t beyond = 0; // about this many in 100 letters of the titles and lyrics are
                         // letters beyond ASCII (UTF-8), when not 0
    bool accented = false; // about a word in eight a Spanish, German, French or
                           // Korean word, curly quotes now and then, and now
                           // and then a line in Korean (UTF-8)
};

// Writes the print through sink, in pieces of about 64 KiB; returns the
// number of songs written.
uint64_t make_print(const print_shape& shape, const std::function<void(std::string_view)>& sink);

// The whole print in memory.
std::string make_print_text(const print_shape& shape);

} // namespace lyrafold::bench

#endif
