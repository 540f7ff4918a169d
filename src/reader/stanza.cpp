// The stanza splitter: takes the current song text apart at its tag lines.
#include <algorithm>
#include <array>
#include <cstring>

#include "lyrafold.h"
#include "reader/reader.h"
#include "templates/templates.h"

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

int tag_in_range(std::string_view rest, tag_range range) {
    unsigned char first = fold(static_cast<unsigned char>(rest[0]));
    for (int k = range.from; k < range.to; ++k) {
        std::string_view word = tags[k];
        if (static_cast<unsigned char>(word[0]) != first || rest.size() <= word.size()) continue;
        // The word stands alone on its line, or is followed by a space and a
        // number or a remark in parentheses. That is looked at first, as it
        // rules out most lines that merely begin with the word's letter.
        char after = rest[word.size()];
        bool alone = after == '\n';
        if (!alone) {
            if (after != ' ' || rest.size() <= word.size() + 1) continue;
            char next = rest[word.size() + 1];
            if (!((next >= '0' && next <= '9') || next == '(')) continue;
        }
        // The first letter is known to match already.
        size_t i = 1;
        while (i < word.size() && fold(static_cast<unsigned char>(rest[i])) == fold(static_cast<unsigned char>(word[i])))
            ++i;
        if (i == word.size()) return k + 1;
    }
    return 0;
}

} // namespace

int is_tag(size_t at) {
    if (at >= songbuf.size()) return 0;
    tag_range range = with_letter[static_cast<unsigned char>(songbuf[at])];
    if (range.from >= range.to) return 0;
    return tag_in_range(std::string_view(songbuf).substr(at), range);
}

const std::string& get_stanza() {
    // At the end of the song text nothing is taken and no slot changes.
    static const std::string none;
    if (sbp >= songbuf.size()) return none;

    // A tag line gives the tag word and the rest of its line. A tag line
    // followed at once by another opens no stanza of its own.
    bool tagged = false;
    while (sbp < songbuf.size() && is_tag(sbp)) {
        tagged = true;
        size_t word_end = sbp;
        while (songbuf[word_end] != ' ' && songbuf[word_end] != '\n') ++word_end;
        store_escape(slot_tag, std::string_view(songbuf).substr(sbp, word_end - sbp));
        if (songbuf[word_end] == ' ') {
            size_t line_end = songbuf.find('\n', word_end + 1);
            if (line_end == std::string::npos) line_end = songbuf.size();
            store_escape(slot_number, std::string_view(songbuf).substr(word_end + 1, line_end - word_end - 1));
            sbp = line_end < songbuf.size() ? line_end + 1 : songbuf.size();
        } else {
            store_escape(slot_number, {});
            sbp = word_end + 1;
        }
    }
    if (!tagged) {
        store_escape(slot_tag, {});
        store_escape(slot_number, {});
    }

    // The body: every line up to the next tag line or the end of the song
    // text, with the Line text between the lines.
    // The lines are copied straight into a buffer of the splitter's own,
    // which only ever grows (by doubling): its first length bytes are the
    // body.
    static std::string body;
    const std::string& line_text = slot_of(slot_line);
    size_t length = 0;
    for (bool first = true;; first = false) {
        const char* line = songbuf.data() + sbp;
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', songbuf.size() - sbp));
        size_t n = lf ? static_cast<size_t>(lf - line) : songbuf.size() - sbp;
        size_t sep = first ? 0 : line_text.size();
        if (body.size() < length + sep + n) body.resize(std::max(2 * body.size(), length + sep + n));
        std::memcpy(&body[length], line_text.data(), sep);
        std::memcpy(&body[length + sep], line, n);
        length += sep + n;
        if (!lf) {
            sbp = songbuf.size();
            break;
        }
        sbp += n + 1;
        if (is_tag(sbp)) break;
    }
    return store_escape(slot_body, std::string_view(body.data(), length));
}

} // namespace lyrafold
