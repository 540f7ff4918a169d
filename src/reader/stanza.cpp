// The stanza splitter: takes the current song text apart at its tag lines.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lyrafold.h"
#include "reader/reader.h"
#include "run.h"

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

// For every first byte of a line, the tag word it may begin (its number, 1
// to 7) when no other begins with that letter; 0 for none, many for more.
// Each tag word as eight bytes to compare a line's first eight with: its
// letters in small letters (a byte with 0x20 set matches a capital letter
// or its small one), then the bytes that do not count, all of them masked
// off; pattern 0 matches no line.
constexpr unsigned char many = 0xFF;
struct tag_pattern {
    std::uint64_t word = 0, mask = 0xFF;
    unsigned shift = 8; // the bit where the byte after the word starts
};
struct tag_patterns {
    std::array<unsigned char, 256> sole{};
    std::array<tag_pattern, tag_count + 1> of{};
};
const tag_patterns patterns = [] {
    tag_patterns p;
    for (int c = 0; c < 256; ++c) {
        tag_range range = with_letter[static_cast<unsigned char>(c)];
        p.sole[c] = range.to <= range.from ? 0 : range.to - range.from == 1 ? static_cast<unsigned char>(range.to) : many;
    }
    for (int k = 0; k < tag_count; ++k) {
        std::string_view word = tags[k];
        tag_pattern& t = p.of[k + 1];
        // Only a word of up to six letters leaves room for the two bytes
        // after it.
        if (word.size() > 6) {
            for (unsigned char& sole : p.sole)
                if (sole == k + 1) sole = many;
            continue;
        }
        t.word = t.mask = 0;
        for (size_t i = 0; i < word.size(); ++i) {
            t.word |= std::uint64_t(static_cast<unsigned char>(word[i]) | 0x20) << (8 * i);
            t.mask |= std::uint64_t(0xFF) << (8 * i);
        }
        t.shift = static_cast<unsigned>(8 * word.size());
    }
    return p;
}();

// The tag word (1 to 7) that opens a line, or 0; line holds the left bytes
// up to the end of the song text. It is asked at every line start of a
// song, so it works on the bytes as they lie: where eight bytes are left,
// the line's first eight are compared with the one tag word its first
// letter may begin at once, without a branch on what they hold.
inline int tag_of_line(const char* line, size_t left) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    unsigned k = patterns.sole[static_cast<unsigned char>(line[0])];
    if (left >= 8 && k != many) {
        const tag_pattern& t = patterns.of[k];
        std::uint64_t w;
        std::memcpy(&w, line, 8);
        bool word = ((w | 0x2020202020202020ull) & t.mask) == t.word;
        // The word stands alone on its line, or is followed by a space and
        // a number or a remark in parentheses.
        unsigned after = static_cast<unsigned char>(w >> t.shift);
        unsigned next = static_cast<unsigned char>(w >> (t.shift + 8));
        bool alone = after == '\n';
        bool followed = (after == ' ') & ((next - '0' < 10u) | (next == '('));
        return word & (alone | followed) ? static_cast<int>(k) : 0;
    }
#endif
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
void find_ends(song_text& song) {
    song.ends.clear();
    const char* text = song.text.data();
    for (size_t at = 0;;) {
        const void* lf = std::memchr(text + at, '\n', song.text.size() - at);
        if (!lf) break;
        size_t end = static_cast<size_t>(static_cast<const char*>(lf) - text);
        song.ends.push_back(end);
        at = end + 1;
    }
    song.ends.push_back(song.text.size());
}

} // namespace

int is_tag(const song_text& song, size_t at) {
    if (at >= song.text.size()) return 0;
    return tag_of_line(song.text.data() + at, song.text.size() - at);
}

bool get_stanza(run_state& r, stanza& taken) {
    song_text& song = r.song;
    const std::string& text = song.text;
    size_t& at = song.cursor;
    // At the end of the song text nothing is taken.
    if (at >= text.size()) return false;

    // A tag line gives the tag word and the rest of its line. A tag line
    // followed at once by another opens no stanza of its own.
    taken.tag = 0;
    taken.word = taken.number = {};
    size_t tags_from = at, line_from = at;
    size_t line = song.cursor_line; // the line at the cursor, if the hint holds
    for (int tag; at < text.size() && (tag = is_tag(song, at)) != 0; ++line) {
        line_from = at;
        taken.tag = tag;
        // The word is followed by its space or line feed.
        size_t word_end = at + tags[tag - 1].size();
        taken.word = std::string_view(text).substr(at, word_end - at);
        if (text[word_end] == ' ') {
            size_t line_end = text.find('\n', word_end + 1);
            if (line_end == std::string::npos) line_end = text.size();
            taken.number = std::string_view(text).substr(word_end + 1, line_end - word_end - 1);
            at = line_end < text.size() ? line_end + 1 : text.size();
        } else {
            taken.number = {};
            at = word_end + 1;
        }
    }
    taken.earlier = std::string_view(text).substr(tags_from, line_from - tags_from);

    // The body: every line up to the next tag line or the end of the song
    // text. Its lines are ends[first] to ends[last - 1].
    if (song.ends.empty() || song.ends.back() != text.size()) find_ends(song);
    // The line at the cursor: the one after where the last stanza ended
    // and its tag lines, unless the cursor was moved since.
    const std::vector<size_t>& ends = song.ends;
    size_t first = line;
    if (first >= ends.size() || (first == 0 ? at != 0 : ends[first - 1] + 1 != at))
        first = static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), at) - ends.begin());
    size_t last = first;
    size_t next;
    for (;;) {
        size_t end = song.ends[last++];
        if (end == text.size()) {
            next = end;
            break;
        }
        next = end + 1;
        if (is_tag(song, next)) break;
    }
    taken.first = first;
    taken.last = last;
    taken.lines = std::string_view(text).substr(at, song.ends[last - 1] - at);
    // Tag lines that end the song text are followed by no body: one empty
    // line, which ends the stanza loop.
    taken.has_body = !(taken.lines.empty() && last - first == 1);
    at = next;
    song.cursor_line = last;
    return true;
}

void each_stanza(run_state& r, const std::function<void(const stanza&)>& on_stanza) {
    size_t was = r.song.cursor, was_line = r.song.cursor_line;
    r.song.cursor = r.song.cursor_line = 0;
    stanza taken;
    while (get_stanza(r, taken) && taken.has_body) on_stanza(taken);
    r.song.cursor = was;
    r.song.cursor_line = was_line;
}

} // namespace lyrafold
