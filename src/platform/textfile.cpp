#include "platform/textfile.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#include <process.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "lyrafold.h"

namespace lyrafold {

namespace {
constexpr size_t block = read_block;
// The output is written up to a megabyte at a time: written 64 kB at a
// time, the system's share of a 100 MB conversion was a tenth more. The
// block starts at 16 kB and is written and filled again until 64 kB have
// gone out, then doubles with each write: a short output touches a few
// pages of memory, not a block's worth for each of its bytes (a page
// touched the first time costs more than a write).
constexpr size_t out_block = 1 << 20;
constexpr size_t out_first = 1 << 14;
constexpr size_t out_first_for = 1 << 16;

// Whether fp is a directory; size is set to a regular file's size (-1 for
// another kind of file).
bool is_directory(std::FILE* fp, long long& size) {
    size = -1;
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(fp), &st) != 0) return false;
    if (st.st_mode & _S_IFREG) size = st.st_size;
    return st.st_mode & _S_IFDIR;
#else
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) size = st.st_size;
    return S_ISDIR(st.st_mode);
#endif
}

bool ends_nocase(const std::string& name, std::string_view ending) {
    return name.size() >= ending.size() && same_nocase(std::string_view(name).substr(name.size() - ending.size()), ending);
}

std::FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(system_path(path).c_str(), to_wide(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

void end_new_file(text_out& f, bool keep);

// What an attempt to make the output's new file under one name gave.
enum class made_file { made, exists, too_long, failed };

// Where an output goes and how it is written.
struct output_place {
    bool direct = true;  // opened and written as named: not a regular file, or not to be looked into
    bool exists = false; // a regular file is there now: the new one replaces it
    std::string target;  // that file, after the links that lead to it
#ifdef _WIN32
    DWORD attributes = 0;
#else
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
#endif
};

// The folder part of a path with its last separator; empty for none.
std::string folder_part(const std::string& path) {
#ifdef _WIN32
    size_t at = path.find_last_of("/\\:");
#else
    size_t at = path.rfind('/');
#endif
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// A folder as the user is shown it: its full path when it can be had.
std::string shown_folder(const std::string& folder) {
    std::string shown = folder.empty() ? std::string(".") : folder;
    if (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
#ifdef _WIN32
    std::wstring wide = to_wide(shown);
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n > 0) {
        std::wstring full(n, L'\0');
        DWORD got = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
        if (got > 0 && got < n) {
            full.resize(got);
            shown = from_wide(full.c_str());
        }
    }
#else
    if (char* full = realpath(shown.c_str(), nullptr)) {
        shown = full;
        std::free(full);
    }
#endif
    return shown;
}

// The start of the letters of a new file's name: differs from run to run.
uint64_t suffix_seed() {
#ifdef _WIN32
    uint64_t pid = static_cast<uint64_t>(_getpid());
#else
    uint64_t pid = static_cast<uint64_t>(getpid());
#endif
    uint64_t state = pid * 0x9E3779B97F4A7C15ull ^
                     static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return state | 1;
}

// Six letters or digits that differ from try to try: state, from
// suffix_seed, moves on with each.
std::string name_suffix(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    uint64_t x = state * 2685821657736338717ull;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += letters[x % 62];
        x /= 62;
    }
    return suffix;
}

// The new file's name beside the target: hidden, after the target's name,
// or only the program's name when that would be too long.
std::string new_name(const std::string& folder, const std::string& name, bool short_name, uint64_t& state) {
    return folder + (short_name ? std::string(".lyrafold-") : "." + name + ".lyrafold-") + name_suffix(state);
}

#ifdef _WIN32
// The C library's errno for a Windows error, for the few that a file's
// opening, replacing or removal meets.
int errno_of(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EACCES;
    }
}

// A handle that reads nothing, for asking what is at path (a folder too);
// INVALID_HANDLE_VALUE, with the system's reason, when none can be had.
HANDLE look_at(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether h is a file on a disk and not a folder; info then holds what the
// system says of it.
bool regular_handle(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether two files' information is of one file: the volume and the file's
// index on it, which every name of the file shares.
bool same_id(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The new file's name, ready for the console handler, which removes it:
// the one thing the handler needs, kept at namespace level because a
// handler is handed nothing of the run. Empty when no new file waits; read
// and written under its lock only (the handler runs on a thread of its
// own).
struct pending_file {
    CRITICAL_SECTION lock;
    std::wstring path;
    pending_file() { InitializeCriticalSection(&lock); }
};
pending_file pending;
// The new files held back to be put in place together, under the same lock.
std::vector<std::wstring> held_paths;

BOOL WINAPI on_console(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        EnterCriticalSection(&pending.lock);
        // Still open for writing: it goes when the process ends, which the
        // next handler (the system's) does now.
        if (!pending.path.empty()) DeleteFileW(pending.path.c_str());
        pending.path.clear();
        for (const std::wstring& held : held_paths) DeleteFileW(held.c_str());
        held_paths.clear();
        LeaveCriticalSection(&pending.lock);
    }
    return FALSE;
}

output_place place_of(const std::string& path) {
    output_place place;
    std::wstring wide = system_path(path);
    HANDLE h = look_at(wide);
    if (h == INVALID_HANDLE_VALUE) {
        // Nothing there: a new file. Any other trouble is reported as
        // opening the named file reports it.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            place.direct = false;
            place.target = path;
        }
        return place;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool regular = regular_handle(h, info);
    std::string real = path;
    DWORD attributes = regular ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A link: the file it leads to is replaced, the link stays.
        DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        std::wstring full(n + 1, L'\0');
        DWORD got = n ? GetFinalPathNameByHandleW(h, &full[0], n + 1, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) : 0;
        if (got > 0 && got <= n) real = from_wide(full.c_str());
        else regular = false;
    }
    CloseHandle(h);
    if (!regular) return place;
    place.direct = false;
    place.exists = true;
    place.target = real;
    place.attributes = info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return place;
}

bool can_write(const std::string& path) {
    HANDLE h = CreateFileW(system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return false;
    }
    CloseHandle(h);
    return true;
}

// Makes the new file temp for the output: made (fp set, or null after a
// failure once made), or why not, with the system's reason in err.
made_file make_one(text_out& f, const output_place& place, const std::string& temp, std::FILE*& fp, int& err) {
    std::wstring wide = system_path(temp);
    // Shared for deleting, so that the console handler can remove it
    // while it is open.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return made_file::exists;
        err = errno_of(e);
        return e == ERROR_FILENAME_EXCED_RANGE ? made_file::too_long : made_file::failed;
    }
    EnterCriticalSection(&pending.lock);
    pending.path = wide;
    LeaveCriticalSection(&pending.lock);
    SetConsoleCtrlHandler(on_console, TRUE);
    f.temp = temp;
    f.attributes = place.attributes;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    fp = fd == -1 ? nullptr : _fdopen(fd, "wb");
    if (!fp) {
        int kept = errno;
        if (fd == -1) CloseHandle(h);
        else _close(fd);
        end_new_file(f, false);
        errno = kept;
    }
    return made_file::made;
}

void end_new_file(text_out& f, bool keep) {
    EnterCriticalSection(&pending.lock);
    std::wstring temp = system_path(f.temp);
    if (keep && pending.path.empty()) {
        // Ctrl-C removed it already.
        f.failed = true;
        f.err = EINTR;
    } else if (keep && !MoveFileExW(temp.c_str(), system_path(f.target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        f.failed = true;
        f.err = errno_of(GetLastError());
        DeleteFileW(temp.c_str());
    } else if (keep && f.attributes) {
        SetFileAttributesW(system_path(f.target).c_str(), f.attributes);
    } else if (!keep && !pending.path.empty()) {
        DeleteFileW(temp.c_str());
    }
    pending.path.clear();
    LeaveCriticalSection(&pending.lock);
    SetConsoleCtrlHandler(on_console, FALSE);
    f.temp.clear();
}

// The closed new file of f joins the held ones; the console handler that
// its making registered stays for them.
void hold_new_file(text_out& f, held_outputs& held) {
    EnterCriticalSection(&pending.lock);
    if (!pending.path.empty()) {
        held_paths.push_back(pending.path);
        held.temps.push_back(f.temp);
        held.targets.push_back(f.target);
        held.attributes.push_back(f.attributes);
    }
    pending.path.clear();
    LeaveCriticalSection(&pending.lock);
    ++held.handlers;
    f.temp.clear();
}

// Puts every held file in place (keep) or removes them; false, with the
// file and the reason, when one could not be put in place.
bool end_held(held_outputs& held, bool keep, std::string& failed, int& err) {
    EnterCriticalSection(&pending.lock);
    bool ok = true;
    // Ctrl-C removed them already.
    if (keep && held_paths.size() != held.temps.size()) {
        ok = false;
        err = EINTR;
        if (!held.targets.empty()) failed = held.targets.front();
    }
    for (size_t i = 0; i < held.temps.size(); ++i) {
        std::wstring temp = system_path(held.temps[i]);
        if (ok && keep) {
            if (!MoveFileExW(temp.c_str(), system_path(held.targets[i]).c_str(), MOVEFILE_REPLACE_EXISTING)) {
                ok = false;
                err = errno_of(GetLastError());
                failed = held.targets[i];
            } else if (held.attributes[i]) {
                SetFileAttributesW(system_path(held.targets[i]).c_str(), held.attributes[i]);
            }
        }
        if (!ok || !keep) DeleteFileW(temp.c_str());
    }
    held_paths.clear();
    LeaveCriticalSection(&pending.lock);
    for (; held.handlers > 0; --held.handlers) SetConsoleCtrlHandler(on_console, FALSE);
    held.temps.clear();
    held.targets.clear();
    held.attributes.clear();
    return ok;
}
#else
#ifdef __EMSCRIPTEN__
} // namespace
struct handlers_before {};
namespace {
// The web page's program has no signals to end it half way.
void guard(text_out&) {}
void unguard(text_out&) {}
void block_signals(bool) {}
void restore(held_outputs&) {}
void take_handlers(text_out&, held_outputs&) {}
std::atomic<held_outputs*> held_now{nullptr};
#else
constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};
} // namespace

// What guard took over, given back by unguard.
struct handlers_before {
    struct sigaction caught[3];
    bool taken[3];
    struct sigaction size;
};

namespace {
// The new file's name, ready for the signal handler, which removes it: the
// one thing the handler needs, kept at namespace level because a handler
// is handed nothing of the run. Null when no new file waits.
std::atomic<const char*> pending{nullptr};

// The new files held back to be put in place together, for the handler;
// null when none are held. Changed only while the signals are blocked.
std::atomic<held_outputs*> held_now{nullptr};

void on_signal(int sig) {
    if (const char* path = pending.exchange(nullptr)) unlink(path);
    if (held_outputs* held = held_now.exchange(nullptr))
        for (const std::string& temp : held->temps) unlink(temp.c_str());
    // The handler was for once only (SA_RESETHAND): raised again, the
    // signal ends the process as it would have without it.
    raise(sig);
}

void block_signals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : caught) sigaddset(&set, sig);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// From here on the new file is removed by a signal that ends the run. A
// signal ignored when the program started stays ignored. A write past the
// file size limit fails (EFBIG) instead of ending the process unseen.
void guard(text_out& f) {
    f.handlers.reset(new handlers_before);
    handlers_before& before = *f.handlers;
    pending.store(f.temp.c_str());
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : caught) sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESETHAND;
    // Taken over and asked back in one call; an ignored one is given back
    // at once (the signals are blocked meanwhile, so none is caught).
    for (int i = 0; i < 3; ++i) {
        sigaction(caught[i], &action, &before.caught[i]);
        before.taken[i] = before.caught[i].sa_handler != SIG_IGN;
        if (!before.taken[i]) sigaction(caught[i], &before.caught[i], nullptr);
    }
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &before.size);
}

void give_back(std::unique_ptr<handlers_before>& handlers) {
    if (!handlers) return;
    const handlers_before& before = *handlers;
    for (int i = 0; i < 3; ++i)
        if (before.taken[i]) sigaction(caught[i], &before.caught[i], nullptr);
    sigaction(SIGXFSZ, &before.size, nullptr);
    handlers.reset();
}

void unguard(text_out& f) {
    pending.store(nullptr);
    give_back(f.handlers);
}

// The handlers that f's guard took over stay, for the held files, until
// the batch ends (restore): the first output held gives them to the batch;
// the guard of a later one took over the batch's own, and gives them back.
void take_handlers(text_out& f, held_outputs& held) {
    pending.store(nullptr);
    if (!held.handlers) held.handlers = std::move(f.handlers);
    else give_back(f.handlers);
}
void restore(held_outputs& held) { give_back(held.handlers); }
#endif

bool read_link(const std::string& path, std::string& to) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = readlink(path.c_str(), &buf[0], buf.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            to.swap(buf);
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

output_place place_of(const std::string& path) {
    output_place place;
    // Through every link to the file they lead to, which may not exist yet.
    // The last lstat, of a path that is no link, says what stat would.
    std::string real = path;
    struct stat st;
    bool found;
    for (int hops = 0;; ++hops) {
        found = lstat(real.c_str(), &st) == 0;
        if (!found || !S_ISLNK(st.st_mode)) break;
        std::string to;
        // Too many links, or one that cannot be read: opening the named
        // file then says why.
        if (hops == 40 || !read_link(real, to) || to.empty()) return place;
        real = to[0] == '/' ? to : folder_part(real) + to;
    }
    if (real.back() == '/') return place;
    if (found) {
        if (!S_ISREG(st.st_mode)) return place;
        place.exists = true;
        place.mode = st.st_mode & 07777;
        place.uid = st.st_uid;
        place.gid = st.st_gid;
    } else if (errno != ENOENT) {
        return place;
    }
    place.direct = false;
    place.target = real;
    return place;
}

// Whether the file could be opened for writing.
bool can_write(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

made_file make_one(text_out& f, const output_place& place, const std::string& temp, std::FILE*& fp, int& err) {
    // No signal between the file's making and its handler.
    block_signals(true);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        err = errno;
        block_signals(false);
        if (err == EEXIST) return made_file::exists;
        return err == ENAMETOOLONG ? made_file::too_long : made_file::failed;
    }
    f.temp = temp;
    guard(f);
    block_signals(false);
    if (place.exists) {
        // The owner first, where the user may give it (a change of
        // owner clears the set-id bits); then the permission bits.
        // Either failing leaves the new file as the umask made it.
        if (place.uid != getuid() || place.gid != getgid()) {
            int given = fchown(fd, place.uid, place.gid);
            (void)given;
        }
        int kept = fchmod(fd, place.mode);
        (void)kept;
    }
    fp = fdopen(fd, "wb");
    if (!fp) {
        int kept = errno;
        close(fd);
        end_new_file(f, false);
        errno = kept;
    }
    return made_file::made;
}

void end_new_file(text_out& f, bool keep) {
    block_signals(true);
    if (keep && std::rename(f.temp.c_str(), f.target.c_str()) != 0) {
        f.failed = true;
        f.err = errno;
        keep = false;
    }
    if (!keep) unlink(f.temp.c_str());
    unguard(f);
    block_signals(false);
    f.temp.clear();
}

void hold_new_file(text_out& f, held_outputs& held) {
    block_signals(true);
    held.temps.push_back(f.temp);
    held.targets.push_back(f.target);
    held_now.store(&held);
    take_handlers(f, held);
    block_signals(false);
    f.temp.clear();
}

bool end_held(held_outputs& held, bool keep, std::string& failed, int& err) {
    block_signals(true);
    held_now.store(nullptr);
    bool ok = true;
    for (size_t i = 0; i < held.temps.size(); ++i) {
        if (ok && keep && std::rename(held.temps[i].c_str(), held.targets[i].c_str()) != 0) {
            ok = false;
            err = errno;
            failed = held.targets[i];
        }
        if (!ok || !keep) unlink(held.temps[i].c_str());
    }
    restore(held);
    block_signals(false);
    held.temps.clear();
    held.targets.clear();
    return ok;
}
#endif

// Makes the output's new file in the folder of the file it replaces, under
// a name no file has: tried again with another suffix while one has it,
// and with the short name when the long one is too long for the system.
// The folder that refused it is noted for the message.
std::FILE* make_new_file(text_out& f, const output_place& place) {
    std::string folder = folder_part(place.target);
    std::string name = place.target.substr(folder.size());
    bool short_name = false;
    uint64_t state = suffix_seed();
    for (int tries = 0; tries < 100; ++tries) {
        std::FILE* fp = nullptr;
        int err = 0;
        made_file got = make_one(f, place, new_name(folder, name, short_name, state), fp, err);
        if (got == made_file::made) return fp;
        if (got == made_file::exists) continue;
        if (got == made_file::too_long && !short_name) {
            short_name = true;
            continue;
        }
        if (err != ENOENT && err != ENOTDIR) f.folder = shown_folder(folder);
        errno = err;
        return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}
} // namespace

text_in::~text_in() {
    if (fp) std::fclose(fp);
}

text_out::text_out() = default;

text_out::~text_out() {
    if (!temp.empty()) discard_out(*this);
    else if (fp) std::fclose(fp);
}

bool open_in(text_in& f, const std::string& path) {
    open_in_memory(f, {});
    std::FILE* fp = open_file(path, "rb");
    if (!fp) return false;
    if (is_directory(fp, f.opened_size)) {
        std::fclose(fp);
        errno = EISDIR;
        return false;
    }
    // Every read takes a block or more at once, into a buffer of our own:
    // one of the library's would only be copied through.
    std::setvbuf(fp, nullptr, _IONBF, 0);
    f.fp = fp;
    return true;
}

bool open_out(text_out& f, const std::string& path) {
    open_out_memory(f, nullptr);
    f.target.clear();
    f.folder.clear();
    output_place place = place_of(path);
    if (place.direct) {
        f.fp = open_file(path, "wb");
    } else {
        f.target = place.target;
        f.fp = make_new_file(f, place);
        // A file the user may not write stays refused, as when it was
        // opened to be emptied.
        if (f.fp && place.exists && !can_write(place.target)) {
            int err = errno;
            discard_out(f);
            errno = err;
            return false;
        }
    }
    if (!f.fp) return false;
    // The blocks are written whole: a buffer of the library's own would
    // split every block into two writes.
    std::setvbuf(f.fp, nullptr, _IONBF, 0);
    return true;
}

bool read_whole(text_in& f, std::string& bytes) {
    if (!f.fp) {
        bytes.append(f.buf, f.pos, std::string::npos);
        f.pos = f.buf.size();
        return true;
    }
    size_t at = bytes.size();
    for (size_t want = read_size(f, 0);; want = block) {
        bytes.resize(at + want);
        size_t n = std::fread(&bytes[at], 1, want, f.fp);
        at += n;
        if (n < want) break;
    }
    bytes.resize(at);
    if (std::ferror(f.fp)) {
        f.failed = true;
        f.err = errno;
        return false;
    }
    return true;
}

size_t read_size(const text_in& f, long at) {
    long long size = f.opened_size;
    if (size < 0 || at < 0 || size < at) return block;
    return static_cast<size_t>(std::min<uint64_t>(block, static_cast<uint64_t>(size - at) + 1));
}

long rereadable_at(std::FILE* fp) {
    long at = std::ftell(fp);
#ifdef _WIN32
    // The place of a pipe is not always refused here: a seek to it tells.
    if (at >= 0 && std::fseek(fp, at, SEEK_SET) != 0) at = -1;
#endif
    // Elsewhere the place is the file's, asked of it (the stream keeps no
    // buffer), and a file that tells its place can be sought in.
    std::clearerr(fp);
    return at;
}

std::string peek_start(text_in& f, size_t n) {
    if (!f.fp) return f.buf.substr(f.pos, n);
#ifndef _WIN32
    // Read at the file's start without moving the stream, which stands
    // there: nothing was read since open_in opened it. A file that cannot
    // be read so (a pipe) shows nothing: its bytes would be gone.
    assert(std::ftell(f.fp) <= 0);
    std::string start(n, '\0');
    ssize_t got;
    do {
        got = pread(fileno(f.fp), &start[0], n, 0);
    } while (got < 0 && errno == EINTR);
    start.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return start;
#else
    // A file that cannot be read again from its start (a pipe) shows
    // nothing: its bytes would be gone.
    long at = rereadable_at(f.fp);
    if (at < 0) return {};
    std::string start(n, '\0');
    start.resize(std::fread(&start[0], 1, n, f.fp));
    std::clearerr(f.fp);
    if (std::fseek(f.fp, at, SEEK_SET) != 0) {
        // Should the way back fail, the file is read as a failed read.
        f.failed = true;
        f.err = errno;
    }
    return start;
#endif
}

void open_in_memory(text_in& f, std::string_view data) {
    std::string copy(data);
    take_in_memory(f, std::move(copy));
}

void take_in_memory(text_in& f, std::string&& data) {
    if (f.fp) std::fclose(f.fp);
    f.fp = nullptr;
    f.buf = std::move(data);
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
    f.opened_size = -1;
}

void open_out_memory(text_out& f, std::string* target) {
    if (!f.temp.empty()) discard_out(f);
    if (f.fp) std::fclose(f.fp);
    f.fp = nullptr;
    f.mem = target;
    f.buf.clear();
    f.used = 0;
    f.flushed = 0;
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
        f.mem->append(f.buf.data(), f.used);
    } else if (f.fp && !f.failed) {
        if (std::fwrite(f.buf.data(), 1, f.used, f.fp) != f.used) {
            f.failed = true;
            f.err = errno;
        }
    }
    f.flushed += f.used;
    f.used = 0;
}

void make_room(text_out& f, size_t n) {
    if (f.used + n <= f.buf.size()) return;
    flush_out(f);
    size_t size = out_first;
    if (!f.buf.empty()) size = f.flushed < out_first_for ? f.buf.size() : std::min(out_block, 2 * f.buf.size());
    size = std::max(n, size);
    // Written out already: the old bytes need no copy.
    if (f.buf.size() < size) f.buf.make(size);
}

namespace {
// The last of the block written, the file flushed and closed; the first
// failure noted.
void finish_file(text_out& f) {
    flush_out(f);
    if (!f.fp) return;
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
} // namespace

bool close_out(text_out& f) {
    finish_file(f);
    // Put in place only when every byte was written and the file closed.
    if (!f.temp.empty()) end_new_file(f, !f.failed);
    return !f.failed;
}

held_outputs::held_outputs() = default;

held_outputs::~held_outputs() {
    if (!temps.empty()) drop_held(*this);
}

bool hold_out(text_out& f, held_outputs& held) {
    if (f.temp.empty()) return close_out(f);
    finish_file(f);
    if (f.failed) {
        end_new_file(f, false);
        return false;
    }
    hold_new_file(f, held);
    return true;
}

bool put_held(held_outputs& held, std::string& failed, int& err) { return end_held(held, true, failed, err); }

void drop_held(held_outputs& held) {
    std::string failed;
    int err = 0;
    end_held(held, false, failed, err);
}

bool discard_out(text_out& f) {
    if (f.temp.empty()) return close_out(f);
    if (f.fp) {
        std::fclose(f.fp);
        f.fp = nullptr;
    }
    f.used = 0;
    end_new_file(f, false);
    return !f.failed;
}

void put_out(text_out& f, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Straight into the block, a block's worth at most at a time, with
        // room for every byte to be a line feed and for sixty-four bytes
        // copied past the last one.
        size_t n = std::min(static_cast<size_t>(end - p), block);
        if (f.used + 2 * n + 64 > f.buf.size()) make_room(f, 2 * n + 64);
        char* to = &f.buf[f.used];
        const char* stop = p + n;
        // One line at a time (copy_line), its line feed written as CR LF.
        while (p < stop) {
            size_t left = static_cast<size_t>(stop - p);
            size_t run = first_line_feed(p, left);
            copy_line(to, p, left, run);
            to += run;
            if (run == left) {
                p = stop;
                break;
            }
            *to++ = '\r';
            *to++ = '\n';
            p += run + 1;
        }
        f.used = static_cast<size_t>(to - f.buf.data());
    }
}

void add_out_bytes(std::string& to, std::string_view text) {
    for (char c : text) {
        if (c == '\n') to += '\r';
        to += c;
    }
}

void put_error_text(err_stream& e, const char* prefix, int err) {
    std::string line = prefix;
    line += ": ";
    line += std::strerror(err);
    line += '\n';
    e.alert(line);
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

std::wstring system_path(const std::string& path) {
    std::wstring wide = to_wide(path);
    // Shorter paths are taken by every call as they are; a folder's path
    // (which must leave room for a file name of 8.3) up to MAX_PATH - 12.
    if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
    // The long form takes no '/', '.' or '..' and no relative path: the
    // system makes the full path first, as it would for the short form.
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
    if (n == 0 || n >= full.size()) return wide;
    full.resize(n);
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return full;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

namespace {
// What the system says of the file at path, its volume and index among
// it (for same_id); false when the file does not exist.
bool file_id(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = look_at(system_path(path));
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}
} // namespace

int same_file_among(const std::string& path, std::initializer_list<const std::string*> others) {
    BY_HANDLE_FILE_INFORMATION ip;
    if (!file_id(path, ip)) return -1;
    int index = 0;
    for (const std::string* other : others) {
        BY_HANDLE_FILE_INFORMATION io;
        if (file_id(*other, io) && same_id(ip, io)) return index;
        ++index;
    }
    return -1;
}

std::vector<std::string> folder_files(const std::string& folder, std::string_view ending) {
    std::vector<std::string> names;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(system_path(pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = from_wide(found.cFileName);
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) && ends_nocase(name, ending))
            names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

bool make_folder(const std::string& path) {
    std::wstring wide = system_path(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    DWORD e = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    errno = errno_of(e);
    return false;
}

bool regular_file(const std::string& path) {
    HANDLE h = look_at(system_path(path));
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool regular = regular_handle(h, info);
    CloseHandle(h);
    if (!regular) return false;
    for (DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE s = GetStdHandle(stream);
        BY_HANDLE_FILE_INFORMATION si;
        if (s == INVALID_HANDLE_VALUE || s == nullptr || GetFileType(s) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(s, &si))
            continue;
        if (same_id(si, info)) return false;
    }
    return true;
}
#else
int same_file_among(const std::string& path, std::initializer_list<const std::string*> others) {
    struct stat sp;
    if (stat(path.c_str(), &sp) != 0) return -1;
    int index = 0;
    for (const std::string* other : others) {
        struct stat so;
        if (stat(other->c_str(), &so) == 0 && so.st_dev == sp.st_dev && so.st_ino == sp.st_ino) return index;
        ++index;
    }
    return -1;
}

std::vector<std::string> folder_files(const std::string& folder, std::string_view ending) {
    std::vector<std::string> names;
    std::string dir = folder.empty() ? std::string(".") : folder;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    if (dir.back() != '/') dir += '/';
    while (const dirent* entry = readdir(d)) {
        struct stat st;
        std::string name = entry->d_name;
        // The name first: a folder such as /usr/bin holds thousands. A link
        // counts as the file it leads to.
        if (ends_nocase(name, ending) && stat((dir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    closedir(d);
    return names;
}

bool make_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    int e = errno;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = e;
    return false;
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

void err_stream::put(std::string_view text) {
    if (mem) mem->append(text);
    else std::fwrite(text.data(), 1, text.size(), stderr);
}

void err_stream::put_text(std::string_view text) {
#ifdef _WIN32
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    if (!mem && h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode)) {
        std::fflush(stderr);
        std::wstring wide = to_wide(std::string(text));
        DWORD written;
        if (WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) return;
    }
#endif
    put(text);
}

void err_stream::alert(std::string_view text) {
    alerted = true;
    put(text);
}

void err_stream::alert_text(std::string_view text) {
    alerted = true;
    put_text(text);
}

} // namespace lyrafold
