// One way through a run, the same for the program, the tests, the fuzz
// harnesses and the benchmark: load a template, then convert a print with
// it. The files are opened and closed by the caller.
#ifndef LYRAFOLD_RUN_H
#define LYRAFOLD_RUN_H

#include "platform/textfile.h"
#include "templates/textmode.h"

namespace lyrafold {

// Gives every slot its first text (init), every other piece of a run's
// state its start (reset_run), and reads the template file into the slots;
// the template's text mode.
text_mode load_template(text_in& file);
// Converts the print in into out with the template loaded: the state of
// the run starts afresh (reset_run), the print is decoded from here on as
// the template's text mode wants (set_decoding: in must not have been read
// yet), its header is read and the Schedule template expanded. False when the expansion had to be stopped
// because its codes multiply without end.
bool convert(text_in& in, text_out& out);
// Every piece of state a run keeps outside the escape table, back to its
// start: the song text and its cursor, the stanza taken last, the loop
// flags and the rest of the expander's state.
void reset_run();

} // namespace lyrafold

#endif
