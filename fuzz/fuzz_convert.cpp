// Fuzzes the whole conversion: the input is a template file and a print,
// split at the first line "=== print ===" (without one, all of it is the
// template and the print is empty).
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view separator = "\n=== print ===\n";
    size_t at = input.find(separator);
    std::string_view file_text = input.substr(0, at);
    std::string_view print = at == std::string_view::npos ? std::string_view() : input.substr(at + separator.size());
    lyrafold::fuzz::convert(file_text, print);
    return 0;
}
