// The web page's entry point. The same as the console's on Linux, except
// that the error stream keeps the library's default, unbuffered: the page
// shows each message as the program writes it. The page also asks which
// output file the run named, so that it reads back the file the program
// wrote (or learns which one it refused to write) without guessing: the
// run's result keeps it.
#include <emscripten.h>

#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace {

// The result of the last run. Made once and never destroyed: the page asks
// after main has returned and the runtime has ended.
lyrafold::result* const last = new lyrafold::result;

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* lyrafold_output_name() {
    return last->output.c_str();
}

int main(int argc, char** argv) {
    last->output.clear();
    lyrafold::result done =
        argc > 1 ? lyrafold::_main(std::vector<std::string>(argv, argv + argc)) : lyrafold::prompt(argc, argv);
    // Moved, not copied: no allocation that could fail after the run.
    *last = std::move(done);
    return last->code;
}
