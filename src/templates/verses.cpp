// The song codes of a text mode: a song's stanzas as the verses of a file
// of its own (OpenLyrics' names and order), the program's name, the run's
// time, the authors one by one, and the tests of what a stanza is of its
// verse.
#include "lyrafold.h"
#include "platform/zip.h"
#include "reader/reader.h"
#include "run.h"
#include "templates/openlyrics.h"
#include "templates/templates.h"

namespace lyrafold {

namespace {

// The current song's verses and the role of each of its stanzas, made the
// first time a code asks in this song: its stanzas are taken as the stanza
// loop takes them, and the loop's place in the song is left as it was.
void make_verses(run_state& r) {
    if (r.verses_of == r.songs_found) return;
    r.verses_of = r.songs_found;
    std::vector<print_stanza> stanzas;
    std::vector<size_t> after;
    each_stanza(r, [&](const stanza& taken) {
        stanzas.push_back({taken.word, taken.number, taken.lines});
        after.push_back(r.song.cursor);
    });
    r.verses = name_verses(stanzas);
    std::vector<stanza_role> roles = stanza_roles(stanzas, r.verses);
    r.roles.clear();
    for (size_t i = 0; i < roles.size(); ++i) r.roles.emplace_back(after[i], std::move(roles[i]));
}

// The role of the stanza the stanza loop has taken, or null outside it.
const stanza_role* current_role(run_state& r) {
    if (!r.in_stanzas) return nullptr;
    make_verses(r);
    for (const auto& [cursor, role] : r.roles)
        if (cursor == r.song.cursor) return &role;
    return nullptr;
}

const std::string& run_time(run_state& r) {
    if (r.run_time.empty()) {
        zip_time t = run_clock();
        auto digits = [&](int value, int count, char after) {
            std::string d = std::to_string(value);
            r.run_time += std::string(d.size() < static_cast<size_t>(count) ? count - d.size() : 0, '0') + d;
            if (after) r.run_time += after;
        };
        digits(t.year, 4, '-');
        digits(t.month, 2, '-');
        digits(t.day, 2, 'T');
        digits(t.hour, 2, ':');
        digits(t.minute, 2, ':');
        digits(t.second, 2, '\0');
    }
    return r.run_time;
}

} // namespace

void put_song_code(run_state& r, text_out& out, char code, text_in& in) {
    switch (code) {
    case '-':
        if (const stanza_role* role = current_role(r)) put_run(out, role->name);
        return;
    case ',':
        if (r.in_songs && !r.fields.title.empty()) {
            make_verses(r);
            put_run(out, verse_order_text(r.verses));
        }
        return;
    case '$': {
        if (!r.in_songs || r.fields.title.empty()) return;
        // Each name as the author field's code writes it; the field itself
        // is stored again after the last.
        std::string field(r.fields.author);
        std::vector<std::string_view> names = split_names(field);
        for (size_t i = 0; i < names.size(); ++i) {
            if (i > 0) put_text(r, out, r.escape.text(slot_names), in);
            std::string encoded;
            add_encoded(encoded, names[i], r.mode);
            put_out(out, encoded);
        }
        return;
    }
    case '0': put_run(out, std::string("lyrafold ") + version); return;
    case '!': put_run(out, run_time(r)); return;
    default: return;
    }
}

bool verse_test(run_state& r, char test) {
    const stanza_role* role = current_role(r);
    if (!role) return false;
    if (test == '&') return role->written;
    if (test == '\'') return role->continues;
    return role->continued;
}

} // namespace lyrafold
