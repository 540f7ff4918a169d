// The stanza splitter: takes the current song text apart at its tag lines.
#include <array>

#include "lyrafold.h"
#include "reader/reader.h"
#include "templates/templates.h"

namespace lyrafold {

int is_tag(size_t at) {
    // Most lines are ruled out by their first letter; for the others the
    // search starts at the first tag word with that letter (a capital).
    static const std::array<unsigned char, 256> first_tag = [] {
        std::array<unsigned char, 256> first{};
        for (int k = tag_count - 1; k >= 0; --k) {
            unsigned char letter = static_cast<unsigned char>(tags[k][0]);
            first[letter] = first[letter - 'A' + 'a'] = static_cast<unsigned char>(k + 1);
        }
        return first;
    }();
    if (at >= songbuf.size()) return 0;
    int start = first_tag[static_cast<unsigned char>(songbuf[at])];
    if (start == 0) return 0;
    std::string_view rest = std::string_view(songbuf).substr(at);
    unsigned char first = fold(static_cast<unsigned char>(rest[0]));
    for (int k = start - 1; k < tag_count; ++k) {
        std::string_view word = tags[k];
        if (static_cast<unsigned char>(word[0]) != first || rest.size() <= word.size()) continue;
        // The word stands alone on its line, or is followed by a space and a
        // number or a remark in parentheses.
        char after = rest[word.size()];
        if ((after != '\n' && after != ' ') || !same_nocase(rest.substr(0, word.size()), word)) continue;
        if (after == '\n') return k + 1;
        if (after == ' ' && rest.size() > word.size() + 1) {
            char next = rest[word.size() + 1];
            if ((next >= '0' && next <= '9') || next == '(') return k + 1;
        }
    }
    return 0;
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
        size_t word_end = songbuf.find_first_of(" \n", sbp);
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
    const std::string& line_text = slot_of(slot_line);
    temp.clear();
    for (bool first = true;; first = false) {
        if (!first) temp += line_text;
        size_t line_end = songbuf.find('\n', sbp);
        if (line_end == std::string::npos) {
            temp.append(songbuf, sbp, std::string::npos);
            sbp = songbuf.size();
            break;
        }
        temp.append(songbuf, sbp, line_end - sbp);
        sbp = line_end + 1;
        if (is_tag(sbp)) break;
    }
    return store_escape(slot_body, temp);
}

} // namespace lyrafold
