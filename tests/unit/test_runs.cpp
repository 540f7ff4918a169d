// Runs share nothing: two conversions in one process, one after the other
// or on two threads at once, give the bytes that each gives in a process
// of its own.
#include "support.h"

#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace lyrafold::test {
namespace {

// A print with what a run keeps between songs and stanzas: a chorus given
// again (the chorus cache), control characters to leave out (the report),
// Line texts of more than one line (the Line cache), a song without lyrics.
const std::string print =
    "Schedule Detail for Service on Sunday, St. Mary\x01's.\n\n"
    "     Amazing Grace\n     Verse 1\n     Amazing grace, how \x02sweet\n     the sound\n"
    "     Chorus\n     My chains are gone {x} & <y>\n     I've been set free\n\n"
    "     John Newton                    Public Domain\n     Words: 1779               CCLI 12345\n\n"
    "     Empty\n\n     credit line\n     field line\n\n"
    "     Second\n     Verse 2\n     Jos\xC3\xA9 \xEA\xB0\x80 \xF0\x9D\x84\x86\n"
    "     Chorus\n     My chains are gone {x} & <y>\n     I've been set free\n\n"
    "     Author Two                     Licence Two\n     Copyright Two             CCLI 2\n";

std::string template_in(std::string_view mode, std::string_view line) {
    return "%!text " + std::string(mode) +
           "\n%Schedule\n[%S]\n%C\n%\\\n%Song\n(%T)\n%s%A|%L|%c\n%\\\n%Stanza\n<%t %n>%z\n%\\\n"
           "%Chorus\n*%z*\n%\\\n%Line\n" +
           std::string(line) + "\n%\\\n";
}

struct result {
    std::string out, err;
    bool operator==(const result& o) const { return out == o.out && err == o.err; }
};

result convert_captured(const std::string& file, const std::string& text) {
    testing::internal::CaptureStderr();
    std::string out = convert(file, text);
    return {out, testing::internal::GetCapturedStderr()};
}

// The output of a conversion in a process of its own (where the system
// makes one by forking; elsewhere in a fresh run of this process).
std::string in_own_process(const std::string& file, const std::string& text) {
#if defined(_WIN32)
    return convert(file, text);
#else
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::fclose(stderr);
        std::string out = convert(file, text);
        ssize_t ignored = write(fds[1], out.data(), out.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
#endif
}

TEST(Runs, OneAfterAnotherAndOnTwoThreadsAsInProcessesOfTheirOwn) {
    // Two conversions that differ in everything a run keeps: the mode (the
    // chorus kept for one is no use to the other), the Line text, the print.
    const std::string file_a = template_in("rtf", "\\line\n"), file_b = template_in("html", "<br>\n ");
    const std::string print_b = print.substr(0, print.find("     Second"));
    const std::string alone_a = in_own_process(file_a, print), alone_b = in_own_process(file_b, print_b);
    ASSERT_NE(alone_a.find("*My chains are gone \\{x\\} & <y>\\line\r\nI've been set free*"), std::string::npos)
        << alone_a;
    ASSERT_NE(alone_a, alone_b);

    // One after the other, both orders, with the error stream.
    const result first_a = convert_captured(file_a, print), first_b = convert_captured(file_b, print_b);
    EXPECT_EQ(first_a.out, alone_a);
    EXPECT_EQ(first_b.out, alone_b);
    EXPECT_TRUE(convert_captured(file_a, print) == first_a);
    EXPECT_TRUE(convert_captured(file_b, print_b) == first_b);
    EXPECT_NE(first_a.err.find("Warning: control characters in \"Amazing Grace\" left out\n"), std::string::npos);

    // On two threads at once, many times over.
    std::vector<std::string> outs_a, outs_b;
    testing::internal::CaptureStderr();
    std::thread a([&] {
        for (int i = 0; i < 50; ++i) outs_a.push_back(convert(file_a, print));
    });
    std::thread b([&] {
        for (int i = 0; i < 50; ++i) outs_b.push_back(convert(file_b, print_b));
    });
    a.join();
    b.join();
    testing::internal::GetCapturedStderr();
    for (const std::string& out : outs_a) EXPECT_EQ(out, alone_a);
    for (const std::string& out : outs_b) EXPECT_EQ(out, alone_b);
}

} // namespace
} // namespace lyrafold::test
