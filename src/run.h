// A run: one template loaded and one print converted with it. Everything
// the stages keep between their calls lies in one object, which every
// stage is handed as its first parameter; a new run object is a fresh
// start, so two runs never share anything but constant tables. The files
// are opened and closed by the caller.
#ifndef LYRAFOLD_RUN_H
#define LYRAFOLD_RUN_H

#include <array>
#include <string>
#include <vector>

#include "platform/textfile.h"
#include "reader/reader.h"
#include "templates/openlyrics.h"
#include "templates/slots.h"
#include "templates/templates.h"

namespace lyrafold {

// What the text-mode language knows of where the loops are: the song's
// number among the songs whose Song section is written and their number N
// (-1 while it is unknown: the print could not be read twice), the
// stanza's number in its song and the song's number of stanzas (-1 until
// it is first asked for), and of the stanzas so far the nearest one that is
// not a Slide (its tag, -1 before there is one; its tag word as printed).
// The current stanza's tag, its set-as tag and its tag word and number as
// the print gave them, before encoding. The words lie in the song text,
// which the reader keeps as it is until it reads the next song; before it
// does, keep_words (expand.cpp) copies them into kept.
struct counts {
    long long song = 0, songs = -1;
    long long stanza = 0, stanzas = -1;
    int tag = 0;
    int before_tag = -1;
    std::string_view before_word;
    std::string_view word, number;
    std::array<std::string, 3> kept;
};

struct run_state {
    // The template: the escape table (every slot empty, the Line slot its
    // default, until the template file is read) and the text mode of the
    // template file ("%!text MODE"; raw without one), and whether that line
    // named a mode it knows (the default output name follows it).
    escape_table escape;
    text_mode mode = text_mode::raw;
    bool mode_declared = false;
    // The print is decoded as it is read (a text mode's, from convert on):
    // every text the readers hand over is well-formed UTF-8, and the
    // encoders need not check it.
    bool decoded = false;
    // "%!song-files EXT": each song goes to a file of its own, named with
    // this extension; empty when the template writes one document.
    std::string song_files;

    // The print reader's: the current song with its fields, and the work
    // buffer that the template reader and the print readers use in turn
    // (whatever it holds is taken out before the next user fills it).
    song_text song;
    print_fields fields;
    std::string temp;

    // The expander's: the loop flags (while a flag is set its code addresses
    // its slot, 19 or 67, instead of starting the loop again), the slots
    // whose expansion is under way, the credit of codes, and the song
    // loop's count of songs found.
    bool in_songs = false;
    bool in_stanzas = false;
    std::array<bool, slot_count> active{};
    long long credit = credit_start;
    bool stopped = false;
    long long songs_found = 0;
    bool told_no_song = false;
    // The text-mode language's numbers and the stanza a Slide is set as
    // (expand.cpp); a number 0 is empty, outside its loop. open holds, for
    // each "%{" still open in the texts under way, whether its "%|" was
    // passed; each text's own at the top, above those of the texts it
    // was expanded from.
    counts count;
    std::vector<char> open;
    // The line of one character that "%*" writes, made here.
    std::string repeated;

    // The verse codes': the current song's stanzas as OpenLyrics verses
    // (verses_of tells for which song they were made, by songs_found), and
    // the stanza after each (its song text's cursor) with its role.
    long long verses_of = -1;
    song_verses verses;
    std::vector<std::pair<size_t, stanza_role>> roles;
    // The run's time, for "%!" ("2027-01-03T09:30:00"); made when first used.
    std::string run_time;

    // A store left out control characters that the text mode's format
    // cannot hold: set by the stores, reported and cleared by report_left_out.
    bool left_out = false;

    // Where the stages' messages go (the song titles, warnings, a fatal
    // message): the caller's stream, or by default the run's own, which
    // writes to stderr.
    err_stream own_err;
    err_stream* err = &own_err;

    // Caches, which change no output: the last chorus as it was encoded for
    // the mode, and the Line text with CR LF line ends.
    kept_chorus chorus;
    kept_line line_out;

    run_state() = default;
    run_state(const run_state&) = delete;
    run_state& operator=(const run_state&) = delete;
};

// Reads the template file into the run's slots and sets its text mode,
// which it returns. Once per run, before convert.
text_mode load_template(run_state& r, text_in& file);
// Converts the print in into out with the template loaded: the print is
// decoded from here on as the template's text mode wants (set_decoding: in
// must not have been read yet), its header is read and stored, and the
// Schedule template expanded. Once per run. False when the expansion had to
// be stopped because its codes multiply without end.
bool convert(run_state& r, text_in& in, text_out& out);

// A song's file of a template with "%!song-files": its number among the
// print's songs (from 1), its title and its text, made in memory.
struct song_file {
    size_t number;
    std::string title;
    std::string text;
};
// Converts the print in with such a template: the Song section expanded
// once for every song with lyrics, each into its own text (the Schedule
// section is not written). False as for convert; songs counts the print's
// songs.
bool convert_songs(run_state& r, text_in& in, std::vector<song_file>& files, size_t& songs);

} // namespace lyrafold

#endif
