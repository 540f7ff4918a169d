// The run sequence and the reset of a run's state.
#include "run.h"

#include "reader/reader.h"
#include "templates/templates.h"
#include "templates/textmode.h"

namespace lyrafold {

void reset_run() {
    reset_song();
    stanza_tag = 0;
    reset_expansion();
}

text_mode load_template(text_in& file) {
    init();
    reset_run();
    get_template(file);
    return tmode;
}

bool convert(text_in& in, text_out& out) {
    reset_run();
    // A byte-order mark is no part of the header, and a UTF-16 print is
    // read as the UTF-8 it holds; in a text mode every line is UTF-8.
    set_decoding(in, tmode == text_mode::raw ? decoding::marks : decoding::text);
    get_schedule(in);
    return put_schedule(out, in);
}

} // namespace lyrafold
