// The run sequence: a template loaded, then a print converted with it.
#include "run.h"

namespace lyrafold {

text_mode load_template(run_state& r, text_in& file) {
    get_template(r, file);
    return r.mode;
}

bool convert(run_state& r, text_in& in, text_out& out) {
    // A byte-order mark is no part of the header, and a UTF-16 print is
    // read as the UTF-8 it holds; in a text mode every line is UTF-8.
    set_decoding(in, r.mode == text_mode::raw ? decoding::marks : decoding::text);
    get_schedule(r, in);
    store_header(r);
    report_left_out(r, "the header", false);
    return put_schedule(r, out, in);
}

} // namespace lyrafold
