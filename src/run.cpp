// The run sequence: a template loaded, then a print converted with it.
#include "run.h"

namespace lyrafold {

text_mode load_template(run_state& r, text_in& file) {
    get_template(r, file);
    return r.mode;
}

namespace {
// Whether a template text of a text mode asks for the number of songs
// ("%/C", or "%{)C" with or without "!"), which takes a first pass.
bool wants_song_count(const run_state& r) {
    for (int i = 0; i < slot_count; ++i) {
        const std::string& text = r.escape.text(i);
        if (text.find("%/C") != std::string::npos || text.find(")C") != std::string::npos) return true;
    }
    return false;
}

// The first pass: the songs whose Song section will be written, counted
// as the song loop finds them, one song in memory at a time; then the print
// is read again from its start. Its messages are left to the second pass.
void count_songs(run_state& r, text_in& in) {
    std::string unsaid;
    err_stream quiet;
    quiet.mem = &unsaid;
    err_stream* err = r.err;
    r.err = &quiet;
    get_schedule(r, in);
    long long songs = 0;
    while (get_song(r, in))
        if (!r.song.text.empty()) ++songs;
    r.err = err;
    r.count.songs = songs;
    read_again(in);
}

void read_header(run_state& r, text_in& in) {
    // A byte-order mark is no part of the header, and a UTF-16 print is
    // read as the UTF-8 it holds; in a text mode every line is UTF-8.
    set_decoding(in, r.mode == text_mode::raw ? decoding::marks : decoding::text);
    r.decoded = r.mode != text_mode::raw;
    // In a text mode the number of songs is known before the first one,
    // when the print can be read twice; from a pipe it stays unknown.
    if (r.mode != text_mode::raw && can_read_again(in) && wants_song_count(r)) count_songs(r, in);
    get_schedule(r, in);
    store_header(r);
    report_left_out(r, "the header", false);
}
} // namespace

bool convert(run_state& r, text_in& in, text_out& out) {
    read_header(r, in);
    return put_schedule(r, out, in);
}

bool convert_songs(run_state& r, text_in& in, std::vector<song_file>& files, size_t& songs) {
    read_header(r, in);
    return put_song_files(r, in, files, songs);
}

} // namespace lyrafold
