// Where the program's own file lies, as the system knows it: the path in
// argv[0] is only what the caller typed (no folder at all when the program
// was found through PATH, the link's folder when started through a link).
#ifndef LYRAFOLD_PLATFORM_SELF_H
#define LYRAFOLD_PLATFORM_SELF_H

#include <string>

namespace lyrafold {

// The absolute path of the running program's file, links resolved where
// the system resolves them; empty when the system cannot tell.
std::string program_file();

} // namespace lyrafold

#endif
