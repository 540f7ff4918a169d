// A ZIP archive whose files are stored as they are (no compression), as
// every unzip tool and file manager opens it: a local header before each
// file's bytes, the central directory and its end record after the last.
// The archive goes out through a sink the caller gives, piece by piece, in
// order; the writer keeps only the directory.
#ifndef LYRAFOLD_PLATFORM_ZIP_H
#define LYRAFOLD_PLATFORM_ZIP_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lyrafold {

// The CRC-32 of ZIP (and of gzip and PNG), carried on from crc, the value
// for the bytes before (0 before the first).
uint32_t crc32(std::string_view bytes, uint32_t crc = 0);

// A file's date and time of modification, as the clock shows it where the
// archive is made; ZIP keeps two seconds' steps and years 1980 to 2107.
struct zip_time {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// The DOS date (high 16 bits) and time (low 16 bits) of t; a time before
// 1980 or after 2107 is taken as the first or last one ZIP can hold.
uint32_t dos_date_time(const zip_time& t);
// The time of the run as the local clock shows it; when SOURCE_DATE_EPOCH
// holds a count of seconds (builds that must come out the same every
// time), that moment in UTC instead.
zip_time run_clock();

class zip_writer {
public:
    using sink = std::function<void(std::string_view)>;
    explicit zip_writer(sink out) : out_(std::move(out)) {}

    // Writes one file: name is its path in the archive (UTF-8, "/" between
    // folders, flagged as UTF-8 for the readers), data its bytes. False,
    // and nothing written, when the archive cannot hold it: ZIP without
    // its 64-bit extension holds 65535 files of up to 4 GB each, in 4 GB
    // all told, names of up to 65535 bytes.
    bool add(std::string_view name, std::string_view data, const zip_time& when);
    // Writes the central directory and its end record; nothing may be
    // added after. False when the directory itself would not fit.
    bool finish();

private:
    void put(std::string_view bytes);

    sink out_;
    std::string directory_;
    uint64_t offset_ = 0; // bytes written so far
    uint32_t files_ = 0;
};

} // namespace lyrafold

#endif
