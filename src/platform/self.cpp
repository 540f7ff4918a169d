#include "platform/self.h"

#include <vector>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include "platform/textfile.h"
#elif defined(__APPLE__)
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <mach-o/dyld.h>
#else
#include <unistd.h>
#endif

namespace lyrafold {

#ifdef _WIN32
std::string program_file() {
    // The module's name is cut short without an error when the buffer is
    // too small, so the buffer grows until the name fits with room left.
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size() - 1) {
            name[n] = L'\0';
            return from_wide(name.data());
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

unsigned long console_processes() {
    DWORD ids[2];
    return GetConsoleProcessList(ids, 2);
}

bool streams_redirected() {
    for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        DWORD mode;
        HANDLE h = GetStdHandle(stream);
        if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return true;
    }
    return false;
}
#elif defined(__APPLE__)
std::string program_file() {
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> path(size + 1);
    if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
    // The path the program was started by: its links are resolved here.
    char* real = realpath(path.data(), nullptr);
    if (!real) return std::string(path.data());
    std::string result = real;
    std::free(real);
    return result;
}
#elif defined(__linux__)
std::string program_file() {
    std::vector<char> path(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < path.size()) return std::string(path.data(), static_cast<size_t>(n));
        path.resize(path.size() * 2);
    }
}
#else
std::string program_file() { return {}; }
#endif

} // namespace lyrafold
