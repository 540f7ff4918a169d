// The template engine: the template file reader and the expander with its
// song and stanza loops, over the escape table of templates/slots.h.
#ifndef LYRAFOLD_TEMPLATES_H
#define LYRAFOLD_TEMPLATES_H

#include <string>
#include <string_view>

#include "platform/textfile.h"
#include "templates/slots.h"

namespace lyrafold {

// The loop flags. inschd is set while the song loop ("%C") runs, insong
// while the stanza loop ("%s") runs; while a flag is set, its code
// addresses its slot (19 or 67) instead of starting the loop again.
extern bool inschd;
extern bool insong;

// Reads the whole template file into the slots.
void get_template(text_in& file);
// Reads the rest of the current line (its line feed consumed, not kept).
void get_tname(text_in& file, std::string& buf);
// Reads one section body up to its terminator line "%\".
void get_escape(text_in& file, std::string& buf);
// The slot a section name selects, or -1 when the section is ignored.
int select_slot(std::string_view name);

// The expander's state back to that of a fresh run: no loop running, no
// slot being expanded, the full credit of codes (see expand.cpp).
void reset_expansion();
// Expands the Schedule template into out; the loops read the print in.
// False when the expansion had to be stopped because its codes multiply
// without end (the fatal message is written then).
bool put_schedule(text_out& out, text_in& in);
// Expands one text into out.
void put_text(text_out& out, std::string_view text, text_in& in);

} // namespace lyrafold

#endif
