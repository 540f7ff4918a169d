// floor: the least any conversion can cost. It reads a file with read() in
// blocks and writes a given number of bytes to a new file with write(), the
// blocks it read and, once the input has ended, the last block again until
// the count is reached; nothing is looked at. The benchmark compares
// lyrafold with it, giving it as many bytes as lyrafold wrote.
//   floor IN OUT BYTES
// (cat is no floor here: it copies a file inside the kernel where it can,
// with copy_file_range, which no program that looks at its input can.) It
// uses the C library alone, so that its start is that of the plainest
// program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("Usage: floor IN OUT BYTES\n", stderr);
        return 2;
    }
    unsigned long long want = std::strtoull(argv[3], nullptr, 10);
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("floor: open");
        return 1;
    }
    static char block[128 * 1024];
    unsigned long long done = 0;
    size_t last = 0;
    for (;;) {
        ssize_t r = read(in, block, sizeof block);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            std::perror("floor: read");
            return 1;
        }
        if (r == 0) break;
        last = static_cast<size_t>(r);
        size_t n = static_cast<size_t>(want - done < last ? want - done : last);
        if (n > 0 && !write_all(out, block, n)) {
            std::perror("floor: write");
            return 1;
        }
        done += n;
    }
    if (last == 0) last = sizeof block;
    while (done < want) {
        size_t n = static_cast<size_t>(want - done < last ? want - done : last);
        if (!write_all(out, block, n)) {
            std::perror("floor: write");
            return 1;
        }
        done += n;
    }
    if (close(out) != 0) {
        std::perror("floor: close");
        return 1;
    }
    return 0;
}
