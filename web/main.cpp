// The web page's entry point. The same as the console's on Linux, except
// that the error stream keeps the library's default, unbuffered: the page
// shows each message as the program writes it.
#include <string>
#include <vector>

#include "frontend/frontend.h"

int main(int argc, char** argv) {
    if (argc > 1) return lyrafold::_main(std::vector<std::string>(argv, argv + argc));
    return lyrafold::prompt(argc, argv);
}
