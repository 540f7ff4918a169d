// The stanza splitter: takes the current song text apart at its tag lines.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "lyrafold.h"
#include "reader/reader.h"
#include "templates/slots.h"

namespace lyrafold {

namespace {

// For every first byte of a line, the tag words that begin with that letter
// (a capital, or its small letter): tags[from] to tags[to - 1]. Most lines
// are ruled out by this alone.
struct tag_range {
    unsigned char from = tag_count, to = 0;
};

const std::array<tag_range, 256> with_letter = [] {
    std::array<tag_range, 256> ranges{};
    for (int k = 0; k < tag_count; ++k) {
        unsigned char letter = static_cast<unsigned char>(tags[k][0]);
        for (unsigned char c : {letter, static_cast<unsigned char>(letter - 'A' + 'a')}) {
            if (ranges[c].from == tag_count) ranges[c].from = static_cast<unsigned char>(k);
            ranges[c].to = static_cast<unsigned char>(k + 1);
        }
    }
    return ranges;
}();

// The tag words in capitals, as fold gives them, to compare lines with.
const std::array<std::string, tag_count> folded_tags = [] {
    std::array<std::string, tag_count> words;
    for (int k = 0; k < tag_count; ++k)
        for (char c : tags[k]) words[k] += static_cast<char>(fold(static_cast<unsigned char>(c)));
    return words;
}();

// The tag word (1 to 7) that opens a line, or 0; line holds the left bytes
// up to the end of the song text. It is asked at every line start of a
// song, so it works on the bytes as they lie.
inline int tag_of_line(const char* line, size_t left) {
    tag_range range = with_letter[static_cast<unsigned char>(line[0])];
    for (int k = range.from; k < range.to; ++k) {
        std::string_view word = tags[k];
        size_t n = word.size();
        if (static_cast<unsigned char>(word[0]) != fold(static_cast<unsigned char>(line[0])) || left <= n) continue;
        // The word stands alone on its line, or is followed by a space and a
        // number or a remark in parentheses. That is looked at first, as it
        // rules out most lines that merely begin with the word's letter.
        char after = line[n];
        if (after != '\n') {
            if (after != ' ' || left <= n + 1) continue;
            char next = line[n + 1];
            if (!((next >= '0' && next <= '9') || next == '(')) continue;
        }
        // The first letter is known to match already.
        size_t i = 1;
        const char* caps = folded_tags[k].data();
        while (i < n && fold(static_cast<unsigned char>(line[i])) == static_cast<unsigned char>(caps[i])) ++i;
        if (i == n) return k + 1;
    }
    return 0;
}

// Notes where the lines of a song text end that get_song did not read.
void find_ends() {
    song_ends.clear();
    const char* text = songbuf.data();
    for (size_t at = 1;;) {
        const void* lf = std::memchr(text + at, '\n', songbuf.size() - at);
        if (!lf) break;
        size_t end = static_cast<size_t>(static_cast<const char*>(lf) - text);
        song_ends.push_back(end);
        at = end + 1;
    }
    song_ends.push_back(songbuf.size());
}

// The last chorus of a text mode as it was escaped: a print gives the
// chorus again after every verse, and each time it is the same lines. A
// pure cache: it holds the lines as the print has them and what
// add_escaped made of them in that mode, for a chorus of up to 4 kB.
struct kept_chorus {
    std::string lines, body;
    bool dropped = false;
    text_mode mode = text_mode::raw;
};
kept_chorus chorus;
constexpr size_t chorus_most = 1 << 12;

// In a text mode the body is data: its lines escaped, a line feed between
// them where the Line slot goes (close_lines). The lines are song_ends[first]
// to song_ends[last - 1]; the next stanza starts at next.
const std::string& put_data_body(size_t first, size_t last, size_t next) {
    // The lines lie in the song text with a line feed between them, as the
    // body wants them; no escaper changes a line feed.
    std::string_view lines(songbuf.data() + sbp, song_ends[last - 1] - sbp);
    std::string& body = open_escape(slot_body, 0);
    bool is_chorus = stanza_tag > 0 && tags[stanza_tag - 1] == "Chorus";
    bool dropped;
    if (is_chorus && chorus.mode == tmode && chorus.lines == lines) {
        body.append(chorus.body);
        dropped = chorus.dropped;
    } else {
        dropped = add_escaped_lines(body, lines, tmode);
        if (is_chorus && lines.size() <= chorus_most) {
            chorus.lines.assign(lines.data(), lines.size());
            chorus.body.assign(body);
            chorus.dropped = dropped;
            chorus.mode = tmode;
        }
    }
    if (dropped) left_out = true;
    sbp = next;
    const std::string& text = close_lines(slot_body, last - first == 1);
    // A body whose every character was left out is still a stanza: the
    // stanza loop goes on after it. Only a body of one empty line, as in
    // raw mode, ends the loop.
    static const std::string kept_out(1, ' ');
    if (text.empty() && !(lines.empty() && last - first == 1)) return kept_out;
    return text;
}

} // namespace

int stanza_tag = 0;

int is_tag(size_t at) {
    if (at >= songbuf.size()) return 0;
    return tag_of_line(songbuf.data() + at, songbuf.size() - at);
}

const std::string& get_stanza() {
    // At the end of the song text nothing is taken and no slot changes.
    static const std::string none;
    if (sbp >= songbuf.size()) return none;

    // A tag line gives the tag word and the rest of its line. A tag line
    // followed at once by another opens no stanza of its own.
    bool tagged = false;
    for (int tag; sbp < songbuf.size() && (tag = is_tag(sbp)) != 0;) {
        tagged = true;
        stanza_tag = tag;
        // The word is followed by its space or line feed.
        size_t word_end = sbp + tags[tag - 1].size();
        store_field(slot_tag, std::string_view(songbuf).substr(sbp, word_end - sbp));
        if (songbuf[word_end] == ' ') {
            size_t line_end = songbuf.find('\n', word_end + 1);
            if (line_end == std::string::npos) line_end = songbuf.size();
            store_field(slot_number, std::string_view(songbuf).substr(word_end + 1, line_end - word_end - 1));
            sbp = line_end < songbuf.size() ? line_end + 1 : songbuf.size();
        } else {
            store_field(slot_number, {});
            sbp = word_end + 1;
        }
    }
    if (!tagged) {
        stanza_tag = 0;
        store_field(slot_tag, {});
        store_field(slot_number, {});
    }

    // The body: every line up to the next tag line or the end of the song
    // text, with the Line text between the lines. Its lines are
    // song_ends[first] to song_ends[last - 1]; the body is written straight
    // into its slot at its full length.
    if (song_ends.empty() || song_ends.back() != songbuf.size()) find_ends();
    // The line at sbp.
    size_t first = static_cast<size_t>(std::lower_bound(song_ends.begin(), song_ends.end(), sbp) - song_ends.begin());
    size_t last = first;
    size_t at;
    for (;;) {
        size_t end = song_ends[last++];
        if (end == songbuf.size()) {
            at = end;
            break;
        }
        at = end + 1;
        if (is_tag(at)) break;
    }
    if (tmode != text_mode::raw) return put_data_body(first, last, at);
    const std::string& line_text = slot_of(slot_line);
    size_t breaks = last - first - 1;
    size_t length = song_ends[last - 1] - sbp - breaks + breaks * line_text.size();
    std::string& body = open_escape(slot_body, length);
    char* to = &body[0];
    size_t from = sbp;
    for (size_t i = first; i < last; ++i) {
        if (i > first) {
            copy_bytes(to, line_text.data(), line_text.size());
            to += line_text.size();
        }
        std::memcpy(to, songbuf.data() + from, song_ends[i] - from);
        to += song_ends[i] - from;
        from = song_ends[i] + 1;
    }
    sbp = at;
    return close_escape(slot_body);
}

} // namespace lyrafold
