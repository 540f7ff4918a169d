#include "templates/openlyrics.h"

#include <algorithm>
#include <set>
#include <utility>

#include "lyrafold.h"

namespace lyrafold {

namespace {

// The kinds of stanza, by tag word; each has its letter.
enum kind { untagged, verse, chorus, bridge, intro, end, tag, slide, other };
constexpr char letter_of[] = {'o', 'v', 'c', 'b', 'i', 'e', 'o', 'o', 'o'};

kind kind_of(std::string_view word) {
    if (word.empty()) return untagged;
    static constexpr std::pair<std::string_view, kind> words[] = {
        {"verse", verse}, {"chorus", chorus}, {"bridge", bridge}, {"intro", intro},
        {"end", end},     {"tag", tag},       {"slide", slide},
    };
    for (const auto& [w, k] : words)
        if (same_nocase(word, w)) return k;
    return other;
}

// The number a tag line starts with, 0 when none (or one of more than nine
// digits, which no print means as a verse number).
unsigned number_of(std::string_view rest) {
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9) return 0;
    unsigned n = 0;
    for (size_t i = 0; i < digits; ++i) n = n * 10 + static_cast<unsigned>(rest[i] - '0');
    return n;
}

bool is_blank(std::string_view lines) {
    return lines.find_first_not_of(" \n") == std::string_view::npos;
}

// A stanza with the Slides that continue it.
struct group {
    kind k;
    unsigned number; // from its tag line, 0 when none
    std::vector<std::string_view> parts;
};

std::string name_of(kind k, unsigned number) { return letter_of[k] + std::to_string(number); }

} // namespace

song_verses name_verses(const std::vector<print_stanza>& stanzas) {
    std::vector<group> groups;
    for (const print_stanza& s : stanzas) {
        if (is_blank(s.lines)) continue;
        kind k = kind_of(s.tag);
        if (k == slide && !groups.empty()) {
            groups.back().parts.push_back(s.lines);
            continue;
        }
        groups.push_back({k == slide ? untagged : k, number_of(s.number), {s.lines}});
    }

    // The names that tag lines give, kept free for them.
    std::set<std::string> taken;
    for (const group& g : groups)
        if (g.number) taken.insert(name_of(g.k, g.number));

    song_verses song;
    std::vector<const group*> written; // the group of each verse
    std::set<std::string> given;
    unsigned last[sizeof letter_of] = {};
    auto last_of = [&](kind k) -> unsigned& {
        // Kinds of one letter count on together.
        return last[std::find(letter_of, letter_of + sizeof letter_of, letter_of[k]) - letter_of];
    };
    for (size_t at = 0; at < groups.size(); ++at) {
        const group& g = groups[at];
        size_t earlier = 0;
        for (; earlier < written.size(); ++earlier) {
            const group& e = *written[earlier];
            if (e.k == g.k && e.parts == g.parts &&
                (g.number == 0 || song.verses[earlier].name == name_of(g.k, g.number)))
                break;
        }
        if (earlier < written.size()) {
            song.order.push_back(song.verses[earlier].name);
            continue;
        }
        unsigned n = g.number;
        // A stanza without a number that a later tag line names again with
        // the same words takes that line's number.
        for (size_t later = at + 1; n == 0 && later < groups.size(); ++later) {
            const group& l = groups[later];
            if (l.number && l.k == g.k && l.parts == g.parts && !given.count(name_of(l.k, l.number))) n = l.number;
        }
        if (n == 0 || given.count(name_of(g.k, n))) {
            n = last_of(g.k) + 1;
            while (given.count(name_of(g.k, n)) || taken.count(name_of(g.k, n))) ++n;
        }
        last_of(g.k) = n;
        std::string name = name_of(g.k, n);
        given.insert(name);
        song.verses.push_back({name, g.parts});
        written.push_back(&g);
        song.order.push_back(std::move(name));
    }
    return song;
}

std::vector<stanza_role> stanza_roles(const std::vector<print_stanza>& stanzas, const song_verses& song) {
    std::vector<stanza_role> roles(stanzas.size());
    // The groups as name_verses made them: group g is sung as order[g].
    size_t groups = 0;
    size_t last = stanzas.size(); // the stanza with words before this one
    for (size_t i = 0; i < stanzas.size(); ++i) {
        const print_stanza& s = stanzas[i];
        if (is_blank(s.lines)) continue;
        stanza_role& role = roles[i];
        if (kind_of(s.tag) == slide && last < stanzas.size()) {
            role = roles[last];
            role.continues = true;
            roles[last].continued = true;
        } else if (groups < song.order.size()) {
            role.name = song.order[groups];
            role.written = std::find(song.order.begin(), song.order.begin() + static_cast<long>(groups), role.name) ==
                           song.order.begin() + static_cast<long>(groups);
            ++groups;
        }
        role.continued = false;
        last = i;
    }
    return roles;
}

std::string verse_order_text(const song_verses& song) {
    std::string text;
    for (const std::string& name : song.order) {
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text;
}

std::vector<std::string_view> split_names(std::string_view field) {
    std::vector<std::string_view> names;
    for (size_t at = 0; at <= field.size();) {
        size_t end = std::min(field.find(';', at), field.size());
        std::string_view name = field.substr(at, end - at);
        size_t first = name.find_first_not_of(' ');
        if (first != std::string_view::npos) names.push_back(name.substr(first, name.find_last_not_of(' ') + 1 - first));
        at = end + 1;
    }
    return names;
}

} // namespace lyrafold
