#include <string>
#include <vector>

#include "frontend/frontend.h"

int main(int argc, char** argv) {
    if (argc > 1) return lyrafold::_main(std::vector<std::string>(argv, argv + argc));
    return lyrafold::prompt(argc, argv);
}
