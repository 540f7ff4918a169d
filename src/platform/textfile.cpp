#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "lyrafold.h"

namespace lyrafold {

namespace {
constexpr size_t block = read_block;
// The output is written up to a megabyte at a time: written 64 kB at a
// time, the system's share of a 100 MB conversion was a tenth more. The
// block starts at 64 kB and doubles with each write, so that a short
// output does not wait for a megabyte to be cleared.
constexpr size_t out_block = 1 << 20;

bool is_directory(std::FILE* fp) {
#ifdef _WIN32
    struct _stat64 st;
    return _fstat64(_fileno(fp), &st) == 0 && (st.st_mode & _S_IFDIR);
#else
    struct stat st;
    return fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

std::FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(to_wide(path).c_str(), to_wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}
} // namespace

text_in::~text_in() {
    if (fp) std::fclose(fp);
}

text_out::~text_out() {
    if (fp) std::fclose(fp);
}

bool open_in(text_in& f, const std::string& path) {
    open_in_memory(f, {});
    std::FILE* fp = open_file(path, "rb");
    if (!fp) return false;
    if (is_directory(fp)) {
        std::fclose(fp);
        errno = EISDIR;
        return false;
    }
    f.fp = fp;
    return true;
}

bool open_out(text_out& f, const std::string& path) {
    open_out_memory(f, nullptr);
    f.fp = open_file(path, "wb");
    if (!f.fp) return false;
    // The blocks are written whole: a buffer of the library's own would
    // split every block into two writes.
    std::setvbuf(f.fp, nullptr, _IONBF, 0);
    return true;
}

void open_in_memory(text_in& f, std::string_view data) {
    if (f.fp) std::fclose(f.fp);
    f.fp = nullptr;
    f.buf.assign(data.data(), data.size());
    f.pos = 0;
    f.next_ff = std::string::npos;
    f.failed = false;
    f.err = 0;
    f.decode = decoding::none;
    f.form = 0;
    f.raw.clear();
    f.raw_end = false;
    f.high = 0;
    f.mem.clear();
    f.mem_pos = 0;
}

void open_out_memory(text_out& f, std::string* target) {
    if (f.fp) std::fclose(f.fp);
    f.fp = nullptr;
    f.mem = target;
    f.buf.clear();
    f.used = 0;
    f.failed = false;
    f.err = 0;
}

int refill(text_in& f) {
    if (f.decode != decoding::none) return refill_decoded(f);
    // Once the end of the file has been met, every further read is an end.
    if (!f.fp || f.failed || std::feof(f.fp)) {
        f.pos = f.buf.size();
        return end_of_file;
    }
    // Keep the last byte of the old block so that a carriage return at its
    // end can be looked past (get_char steps back onto it).
    char keep = f.buf.empty() ? '\0' : f.buf.back();
    f.next_ff = std::string::npos;
    f.buf.resize(block + 1);
    f.buf[0] = keep;
    size_t n = std::fread(&f.buf[1], 1, block, f.fp);
    if (n == 0) {
        if (std::ferror(f.fp)) {
            f.failed = true;
            f.err = errno;
        }
        f.buf.resize(1);
        f.pos = 1;
        return end_of_file;
    }
    f.buf.resize(n + 1);
    f.pos = 2;
    return static_cast<unsigned char>(f.buf[1]);
}

void drop_more_spaces(text_in& f, int most) {
    while (most > 0) {
        if (refill(f) == end_of_file) return;
        --f.pos;
        most -= static_cast<int>(drop_spaces_here(f, most));
        if (f.pos < f.buf.size()) return;
    }
}

int get_run(text_in& f, std::string& buf) {
    for (;;) {
        if (f.pos >= f.buf.size()) {
            if (refill(f) == end_of_file) return end_of_file;
            --f.pos; // refill hands over the block's first byte: leave it there
        }
        const char* start = f.buf.data() + f.pos;
        size_t left = f.buf.size() - f.pos;
        // Form feeds are rare: the next one is looked for once, not on
        // every line.
        if (f.next_ff == std::string::npos || f.next_ff < f.pos) {
            const void* ff = std::memchr(start, '\f', left);
            f.next_ff = ff ? f.pos + static_cast<size_t>(static_cast<const char*>(ff) - start) : f.buf.size();
        }
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', left));
        size_t run = lf ? static_cast<size_t>(lf - start) : left;
        if (f.next_ff < f.pos + run) {
            run = f.next_ff - f.pos;
            buf.append(start, run);
            f.pos += run + 1;
            return '\f';
        }
        if (lf) {
            // A carriage return right before the line feed is not read.
            buf.append(start, run > 0 && start[run - 1] == '\r' ? run - 1 : run);
            f.pos += run + 1;
            return '\n';
        }
        // The block ends inside the line. A carriage return at its very end
        // may go with a line feed that opens the next block: get_char looks.
        if (start[run - 1] == '\r') --run;
        buf.append(start, run);
        f.pos += run;
        if (f.pos < f.buf.size()) {
            if (get_char(f) == '\n') return '\n';
            buf += '\r';
        }
    }
}

bool close_in(text_in& f) {
    if (f.fp) {
        std::fclose(f.fp);
        f.fp = nullptr;
    }
    return !f.failed;
}

void flush_out(text_out& f) {
    if (f.used == 0) return;
    if (f.mem) {
        f.mem->append(f.buf, 0, f.used);
    } else if (f.fp && !f.failed) {
        if (std::fwrite(f.buf.data(), 1, f.used, f.fp) != f.used) {
            f.failed = true;
            f.err = errno;
        }
    }
    f.used = 0;
}

void make_room(text_out& f, size_t n) {
    if (f.used + n <= f.buf.size()) return;
    flush_out(f);
    size_t size = std::max(n, f.buf.empty() ? block : std::min(out_block, 2 * f.buf.size()));
    if (f.buf.size() < size) {
        // Written out already: the old bytes need no copy.
        f.buf.clear();
        f.buf.resize(size);
    }
}

bool close_out(text_out& f) {
    flush_out(f);
    if (f.fp) {
        if (std::fflush(f.fp) != 0 && !f.failed) {
            f.failed = true;
            f.err = errno;
        }
        if (std::fclose(f.fp) != 0 && !f.failed) {
            f.failed = true;
            f.err = errno;
        }
        f.fp = nullptr;
    }
    return !f.failed;
}

void put_out(text_out& f, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // One line at a time, its line feed written as CR LF, straight into
        // the block.
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        size_t run = static_cast<size_t>((lf ? lf : end) - p);
        if (f.used + run + 2 > f.buf.size()) make_room(f, run + 2);
        char* to = &f.buf[f.used];
        std::memcpy(to, p, run);
        to += run;
        if (lf) {
            *to++ = '\r';
            *to++ = '\n';
        }
        f.used = static_cast<size_t>(to - f.buf.data());
        if (!lf) return;
        p = lf + 1;
    }
}

void add_out_bytes(std::string& to, std::string_view text) {
    for (char c : text) {
        if (c == '\n') to += '\r';
        to += c;
    }
}

void put_error_text(const char* prefix, int err) {
    std::string line = prefix;
    line += ": ";
    line += std::strerror(err);
    line += '\n';
    put_err(line);
}

#ifdef _WIN32
std::wstring to_wide(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string from_wide(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], n, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

namespace {
// The volume and the file's index on it, which every name of the file
// shares; false when the file does not exist.
bool file_id(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}
} // namespace

bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!file_id(a, ia) || !file_id(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

bool regular_file(const std::string& path) {
    HANDLE h = CreateFileW(to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    if (!regular) return false;
    for (DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE s = GetStdHandle(stream);
        BY_HANDLE_FILE_INFORMATION si;
        if (s == INVALID_HANDLE_VALUE || s == nullptr || GetFileType(s) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(s, &si))
            continue;
        if (si.dwVolumeSerialNumber == info.dwVolumeSerialNumber && si.nFileIndexHigh == info.nFileIndexHigh &&
            si.nFileIndexLow == info.nFileIndexLow)
            return false;
    }
    return true;
}
#else
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool regular_file(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat s;
        if (fstat(stream, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino) return false;
    }
    return true;
}
#endif

void buffer_err() {
#ifdef _WIN32
    bool terminal = _isatty(_fileno(stderr));
#else
    bool terminal = isatty(fileno(stderr));
#endif
    if (!terminal) std::setvbuf(stderr, nullptr, _IOFBF, block);
}

namespace {
bool alerted = false;

// Notes a warning or a fatal message on its way to the error stream.
void note_alert(std::string_view text) {
    if (!alerted) alerted = text.substr(0, 7) == "Warning" || text.substr(0, 5) == "Fatal";
}
} // namespace

void put_err(std::string_view text) {
    note_alert(text);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void put_err_text(std::string_view text) {
#ifdef _WIN32
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    if (h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode)) {
        note_alert(text);
        std::fflush(stderr);
        std::wstring wide = to_wide(std::string(text));
        DWORD written;
        if (WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return;
    }
#endif
    put_err(text);
}

bool wrote_alert() { return alerted; }

} // namespace lyrafold
