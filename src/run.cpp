// The run sequence and the reset of a run's state.
#include "run.h"

#include "reader/reader.h"
#include "templates/templates.h"

namespace lyrafold {

void reset_run() {
    reset_song();
    stanza_tag = 0;
    reset_expansion();
}

void load_template(text_in& file) {
    init();
    reset_run();
    get_template(file);
}

bool convert(text_in& in, text_out& out) {
    reset_run();
    get_schedule(in);
    return put_schedule(out, in);
}

} // namespace lyrafold
