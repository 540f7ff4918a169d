/*
 * Passes a command line with arguments to _main and one without to prompt, then exits with the
 * code of the run.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "platform/self.h"
#include "platform/textfile.h"

#ifdef _WIN32
// Windows hands the arguments over as UTF-16: they are taken as UTF-8, so
// that any path can be named.
int wmain(int argc, wchar_t** wargv) {
    lyrafold::buffer_err();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(lyrafold::from_wide(wargv[i]));
    if (argc > 1) {
        lyrafold::result done = lyrafold::_main(args);
        // Only this branch needs the wait, since prompt asks for Return itself.
        if (lyrafold::wait_at_end(lyrafold::console_processes(), lyrafold::streams_redirected(), done.alerted)) {
            std::fputs("\n", stdout);
            lyrafold::wait_for_return();
        }
        return done.code;
    }
    // These pointers reach into args, which must stay unchanged until prompt returns; the null
    // ends the list as in main's argv.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return lyrafold::prompt(argc, argv.data()).code;
}
#else
int main(int argc, char** argv) {
    lyrafold::buffer_err();
    if (argc > 1) return lyrafold::_main(std::vector<std::string>(argv, argv + argc)).code;
    return lyrafold::prompt(argc, argv).code;
}
#endif
