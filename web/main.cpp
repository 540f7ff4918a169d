// The web page's entry points. One instance of the module serves every
// conversion of the page's life, so there is no main: the worker calls
// lyrafold_run with the arguments a console user would type, as often as it
// likes, and the runtime never ends. A run is the console's, except that the
// error stream keeps the library's default, unbuffered: the page shows each
// message as the program writes it. The page also asks which output file
// the run named, so that it reads back the file the program wrote (or
// learns which one it refused to write) without guessing: the run's result
// keeps it.
#include <emscripten.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace {

// The result of the last run, which the page asks for after the run.
// Made once and never destroyed.
lyrafold::result* const last = new lyrafold::result;

} // namespace

extern "C" {

// The output the last run named, "" when it named none.
EMSCRIPTEN_KEEPALIVE const char* lyrafold_output_name() {
    return last->output.c_str();
}

// Runs the program on size bytes of arguments, each ended by a NUL byte, the
// program's path first (so an argument may hold any other byte); gives the
// exit code. Everything of the run lives in the run: what the C library
// keeps between calls is the standard output's buffer, emptied here, and
// the current folder, which the worker sets for every run.
EMSCRIPTEN_KEEPALIVE int lyrafold_run(const char* args, int size) {
    last->output.clear();
    last->code = lyrafold::exit_fatal;
    try {
        std::vector<std::string> argv;
        for (const char *p = args, *end = args + size; p < end;) {
            argv.emplace_back(p);
            p += argv.back().size() + 1;
        }
        lyrafold::result done = lyrafold::_main(argv);
        // Moved, not copied: no allocation that could fail after the run.
        *last = std::move(done);
    } catch (const std::bad_alloc&) {
        std::fputs("Fatal: Out of memory\n", stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return last->code;
}

} // extern "C"
