// What the system knows of the running program: where its own file lies
// (the path in argv[0] is only what the caller typed: no folder at all when
// the program was found through PATH, the link's folder when started through
// a link), and on Windows the console it writes to.
#ifndef LYRAFOLD_PLATFORM_SELF_H
#define LYRAFOLD_PLATFORM_SELF_H

#include <string>

namespace lyrafold {

// The absolute path of the running program's file, links resolved where
// the system resolves them; empty when the system cannot tell.
std::string program_file();

#ifdef _WIN32
// The number of processes attached to the program's console: 1 when the
// console is the program's own (started from Explorer, a print dropped on
// it), more when it was started from a console window; 0 without a console.
unsigned long console_processes();
// True when any of the three standard streams is not the console.
bool streams_redirected();
#endif

} // namespace lyrafold

#endif
