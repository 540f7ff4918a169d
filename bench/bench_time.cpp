// bench_time: runs one command and prints its wall time in seconds, its
// peak resident memory in KiB and its processor time (user and system) in
// seconds, on one line: "0.012345 3456 0.011000".
//   bench_time [-i FILE] [-o FILE] [-e FILE] COMMAND [ARGS...]
// -i, -o and -e connect the command's standard input, output and error
// stream to files (the output and error files are emptied first). The time
// runs from just before the command is started to just after it ended, so
// it includes the start of its process.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int usage() {
    std::fputs("Usage: bench_time [-i FILE] [-o FILE] [-e FILE] COMMAND [ARGS...]\n", stderr);
    return 2;
}

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool connect(const char* path, int fd, int flags) {
    if (!path) return true;
    int f = open(path, flags, 0644);
    if (f < 0 || dup2(f, fd) < 0) return false;
    close(f);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* in = nullptr;
    const char* out = nullptr;
    const char* err = nullptr;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] && !argv[i][2]; i += 2) {
        switch (argv[i][1]) {
        case 'i': in = argv[i + 1]; break;
        case 'o': out = argv[i + 1]; break;
        case 'e': err = argv[i + 1]; break;
        default: return usage();
        }
    }
    if (i >= argc) return usage();

    double start = now();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("bench_time: fork");
        return 1;
    }
    if (pid == 0) {
        int trunc = O_WRONLY | O_CREAT | O_TRUNC;
        if (!connect(in, 0, O_RDONLY) || !connect(out, 1, trunc) || !connect(err, 2, trunc)) {
            std::perror("bench_time: redirect");
            _exit(127);
        }
        execvp(argv[i], argv + i);
        std::perror("bench_time: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage_of{};
    while (wait4(pid, &status, 0, &usage_of) < 0) {
        if (errno != EINTR) {
            std::perror("bench_time: wait");
            return 1;
        }
    }
    double wall = now() - start;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    double cpu = seconds(usage_of.ru_utime) + seconds(usage_of.ru_stime);
    std::printf("%.6f %ld %.6f\n", wall, usage_of.ru_maxrss, cpu);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
