#include "platform/zip.h"

#include <array>
#include <cstdlib>
#include <ctime>

namespace lyrafold {

namespace {

// The table of the reflected polynomial 0xEDB88320, a byte at a time.
constexpr std::array<uint32_t, 256> crc_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

void add16(std::string& to, uint32_t v) {
    to += static_cast<char>(v & 0xFF);
    to += static_cast<char>((v >> 8) & 0xFF);
}
void add32(std::string& to, uint32_t v) {
    add16(to, v & 0xFFFF);
    add16(to, v >> 16);
}

constexpr uint32_t most32 = 0xFFFFFFFFu;
constexpr uint16_t version_needed = 10; // 1.0: stored files
// Made on Unix, by the 2.0 rules, so that unzip gives the files the mode
// in the external attributes: a plain file, read and write for its owner,
// read for the others.
constexpr uint16_t version_made = (3 << 8) | 20;
constexpr uint32_t plain_file_mode = 0100644u << 16;
constexpr uint16_t utf8_names = 1 << 11;

} // namespace

uint32_t crc32(std::string_view bytes, uint32_t crc) {
    crc = ~crc;
    for (unsigned char b : bytes) crc = crc_table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t dos_date_time(const zip_time& t) {
    if (t.year < 1980) return (1u << 5 | 1u) << 16; // 1 January 1980, 00:00:00
    if (t.year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    uint32_t date = static_cast<uint32_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
    uint32_t time = static_cast<uint32_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
    return date << 16 | time;
}

void zip_writer::put(std::string_view bytes) {
    out_(bytes);
    offset_ += bytes.size();
}

bool zip_writer::add(std::string_view name, std::string_view data, const zip_time& when) {
    if (files_ == 0xFFFF || name.size() > 0xFFFF || data.size() >= most32 || offset_ >= most32) return false;
    uint64_t end = offset_ + 30 + name.size() + data.size();
    if (end >= most32) return false;
    uint32_t crc = crc32(data), stamp = dos_date_time(when), size = static_cast<uint32_t>(data.size());
    auto offset = static_cast<uint32_t>(offset_);

    // The fields that the local header and the directory entry share.
    std::string common;
    add16(common, version_needed);
    add16(common, utf8_names);
    add16(common, 0); // stored
    add32(common, stamp);
    add32(common, crc);
    add32(common, size); // compressed
    add32(common, size);
    add16(common, static_cast<uint32_t>(name.size()));
    add16(common, 0); // no extra field

    std::string local = "PK\x03\x04";
    local += common;
    local.append(name.data(), name.size());
    put(local);
    put(data);

    directory_ += "PK\x01\x02";
    add16(directory_, version_made);
    directory_ += common;
    add16(directory_, 0); // no comment
    add16(directory_, 0); // disk 0
    add16(directory_, 0); // internal attributes: binary
    add32(directory_, plain_file_mode);
    add32(directory_, offset);
    directory_.append(name.data(), name.size());
    ++files_;
    return true;
}

bool zip_writer::finish() {
    if (offset_ + directory_.size() >= most32) return false;
    auto start = static_cast<uint32_t>(offset_);
    auto size = static_cast<uint32_t>(directory_.size());
    std::string record = "PK\x05\x06";
    add16(record, 0); // this disk
    add16(record, 0); // the directory's disk
    add16(record, files_);
    add16(record, files_);
    add32(record, size);
    add32(record, start);
    add16(record, 0); // no comment
    put(directory_);
    put(record);
    directory_.clear();
    return true;
}

zip_time run_clock() {
    std::time_t now = std::time(nullptr);
    bool utc = false;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        long long seconds = std::strtoll(epoch, &end, 10);
        if (*epoch && end && !*end && seconds >= 0) {
            now = static_cast<std::time_t>(seconds);
            utc = true;
        }
    }
    std::tm t{};
#ifdef _WIN32
    if (utc) gmtime_s(&t, &now);
    else localtime_s(&t, &now);
#else
    if (utc) gmtime_r(&now, &t);
    else localtime_r(&now, &t);
#endif
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

} // namespace lyrafold
