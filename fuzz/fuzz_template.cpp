// Fuzzes the template reader, the expander and the template checker: the
// input is a template file, checked, then expanded over a small fixed print
// with every kind of song part.
#include <cstddef>
#include <cstdint>

#include "harness.h"
#include "templates/check.h"

namespace {

const char print[] =
    "Schedule Detail for Service on Sunday: Morning Worship.\r\n"
    "\r\n"
    "     First Song\r\n"
    "     Opening line before any tag\r\n"
    "     Verse 1\r\n"
    "     A line with 100% of it\r\n"
    "     Chorus (twice)\r\n"
    "     Sing it again\r\n"
    "                              Schedule Detail (continued)\r\n"
    "     skipped line\r\n"
    "\r\n"
    "     skipped too\r\n"
    "     Verse 2\r\n"
    "     The last lines\r\n"
    "     John Newton                    Public Domain\r\n"
    "     Printed by the office                                         Page 1 of 2\r\n"
    "\f"
    "     Second Song\r\n"
    "     Tag\r\n"
    "     Bridge 3\r\n"
    "     only line\r\n"
    "\r\n"
    "     Words and music            CCLI 12345\r\n"
    "     Words: 1779               Song 2 of 2\r\n"
    "\r\n"
    "     Empty Song\r\n"
    "\r\n"
    "     credit\r\n"
    "     field\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lyrafold::check_file_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    lyrafold::fuzz::convert(std::string_view(reinterpret_cast<const char*>(data), size),
                            std::string_view(print, sizeof print - 1));
    return 0;
}
