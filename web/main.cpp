// The web page's entry point. The same as the console's on Linux, except
// that the error stream keeps the library's default, unbuffered: the page
// shows each message as the program writes it. The page also asks which
// output file the run named, so that it reads back the file the program
// wrote (or learns which one it refused to write) without guessing.
#include <emscripten.h>

#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace {

// Made once and never destroyed: the page asks after main has returned and
// the runtime has ended.
std::string* const named_output = new std::string;

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* lyrafold_output_name() {
    return named_output->c_str();
}

int main(int argc, char** argv) {
    int code = argc > 1 ? lyrafold::_main(std::vector<std::string>(argv, argv + argc)) : lyrafold::prompt(argc, argv);
    try {
        *named_output = lyrafold::output;
    } catch (...) {
        // Out of memory even for a name: the page then finds no output.
    }
    return code;
}
