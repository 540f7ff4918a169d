// The print generator. Its random numbers come from its own generator and
// its own arithmetic, so a seed gives the same bytes with every compiler
// and library.
#include "print_gen.h"

#include <string>
#include <vector>

namespace lyrafold::bench {

namespace {

constexpr size_t flush_at = 65536;
constexpr int page_lines = 60;  // lines on a printed page

const char* const words[] = {
    "grace", "love", "light", "glory", "praise", "heart", "soul", "peace", "joy", "hope",
    "faith", "mercy", "king", "lord", "song", "voice", "night", "morning", "river", "mountain",
    "shepherd", "lamb", "cross", "throne", "heaven", "earth", "star", "fire", "wind", "water",
    "we", "sing", "rise", "come", "bow", "raise", "lift", "sound", "bring", "hold",
    "and", "the", "of", "to", "in", "our", "his", "your", "for", "with",
    "all", "now", "forever", "again", "above", "below", "near", "far", "every", "nation",
    "holy", "mighty", "gentle", "faithful", "glorious", "endless", "wondrous", "humble", "risen", "blessed",
    "O", "my", "sweet", "rest", "day", "way", "home", "name", "word", "hand",
};
constexpr int word_count = sizeof words / sizeof words[0];

const char* const first_names[] = {
    "Isaac", "Charles", "John", "Fanny", "Lowell", "Frances", "Henry", "Mary", "Samuel", "Catherine",
    "William", "Anne", "Thomas", "Sarah", "Matthew", "Ruth", "George", "Clara", "Edward", "Martha",
};
const char* const last_names[] = {
    "Watts", "Wesley", "Newton", "Crosby", "Mason", "Havergal", "Lyte", "Gardner", "Medley", "Winkworth",
    "Kelly", "Steele", "Ken", "Adams", "Bridges", "Carter", "Elliott", "Hughes", "Baker", "Doddridge",
};
const char* const licences[] = {
    "Public Domain", "Public Domain", "Public Domain", "CCLI Licence 1234567",
    "(c) 1998 Hillside Music", "Used by permission", "(c) 2004 Harbour Songs",
};
const char* const remarks[] = {
    "(last time slower)", "(candles lit)", "(quietly)", "(all together)", "(key change)",
    "(men only)", "(unaccompanied)", "(repeat)",
};
const char* const openings[] = {
    "(Opening, all together)", "(Sung kneeling)", "(Choir alone)", "(During the offering)",
};
const char* const intro_notes[] = {
    "(piano, four bars)", "(organ, first line)", "(guitar only)", "(drums come in)",
};
const char* const end_notes[] = {
    "(hold the last chord)", "(slow down)", "(fade out)", "(organ plays out)",
};

// Letters beyond ASCII: most of them in Windows-1252, some beyond it, some
// in a script beyond Latin.
const char* const beyond_ascii[] = {
    "\u00e9", "\u00e8", "\u00e0", "\u00e4", "\u00f6", "\u00fc", "\u00f1", "\u00e7", "\u00e2", "\u00ee",
    "\u00f4", "\u00fb", "\u00eb", "\u00ef", "\u00df", "\u00e5", "\u00f8", "\u0142", "\u015b", "\u017c",
    "\u0151", "\u03b1", "\u0436", "\ud55c", "\uae00",
};
constexpr int beyond_count = sizeof beyond_ascii / sizeof beyond_ascii[0];

// Words of other languages, most with letters beyond ASCII, for the
// accented prints; and Korean words, for their lines in Korean.
const char* const accented_words[] = {
    "coraz\u00f3n", "canci\u00f3n", "alegr\u00eda", "se\u00f1or", "ma\u00f1ana", "d\u00eda", "cr\u00e9ame", "jam\u00e1s",
    "Gr\u00fc\u00dfe", "sch\u00f6n", "f\u00fcr", "Gem\u00fct", "Stra\u00dfe", "S\u00fcnde", "fr\u00f6hlich", "K\u00f6nig",
    "lumi\u00e8re", "c\u0153ur", "pri\u00e8re", "\u00e9ternel", "gr\u00e2ce", "No\u00ebl", "f\u00eate", "b\u00e9ni",
    "\uc0ac\ub791", "\uc740\ud61c", "\ucc2c\uc591", "\ud558\ub098\ub2d8", "Gloria", "Hosanna",
};
constexpr int accented_count = sizeof accented_words / sizeof accented_words[0];
const char* const korean_words[] = {
    "\uc8fc\ub2d8\uc758", "\uc0ac\ub791", "\uc740\ud61c", "\uc601\uc6d0\ud788", "\ucc2c\uc591\ud558\ub9ac",
    "\uc6b0\ub9ac", "\ub9c8\uc74c", "\ube5b", "\ud3c9\ud654", "\uae30\uc068", "\ub178\ub798", "\uac70\ub8e9\ud558\uc2e0",
};
constexpr int korean_count = sizeof korean_words / sizeof korean_words[0];

struct generator {
    uint64_t state;
    uint64_t letters;          // a generator of its own for the letters beyond ASCII
    uint64_t beyond = 0;       // their share in 100 letters
    bool accented = false;     // words of other languages (from letters too)
    std::string buf;
    const std::function<void(std::string_view)>* sink;
    uint64_t bytes = 0;        // bytes made so far, flushed or not
    int line = 0;              // lines on the current page
    uint64_t page = 1;
    uint64_t pages = 0;        // total pages, shown in the footers
    uint64_t songs = 0;        // total songs, shown in the field lines
};

uint64_t next(uint64_t& state) {
    // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 0 to n - 1.
int pick(generator& g, int n) {
    return static_cast<int>(next(g.state) % static_cast<uint64_t>(n));
}

// The text with about g.beyond in 100 of its letters turned into letters
// beyond ASCII. The choices come from a generator of their own, so that
// the print is otherwise the one the seed gives without them.
std::string with_beyond(generator& g, const std::string& text) {
    if (g.beyond == 0) return text;
    std::string out;
    for (char c : text) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter && next(g.letters) % 100 < g.beyond) out += beyond_ascii[next(g.letters) % beyond_count];
        else out += c;
    }
    return out;
}

// Characters, not bytes: the UTF-8 bytes that start one.
size_t width(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// A word for a lyric or a title: one of words[], or in an accented print
// about one in eight times a word of another language in its place. The
// word of words[] is picked either way, so that the print is otherwise the
// one the seed gives without them.
std::string word(generator& g) {
    std::string w = words[pick(g, word_count)];
    if (g.accented && next(g.letters) % 8 == 0) w = accented_words[next(g.letters) % accented_count];
    return w;
}

bool chance(generator& g, int percent) {
    return pick(g, 100) < percent;
}

void put(generator& g, std::string_view text) {
    g.buf += text;
    g.bytes += text.size();
    if (g.buf.size() >= flush_at) {
        if (*g.sink) (*g.sink)(g.buf);
        g.buf.clear();
    }
}

// One line of the print with its CR LF.
void put_line(generator& g, const std::string& text) {
    put(g, text);
    put(g, "\r\n");
    ++g.line;
}

std::string indented(std::string_view text) {
    std::string line = "     ";
    line += text;
    return line;
}

// left, padded with spaces up to column, then right.
std::string columns(std::string left, size_t column, std::string_view right) {
    size_t n = width(left);
    if (n + 2 > column) left.append(2, ' ');
    else left.append(column - n, ' ');
    left += right;
    return left;
}

std::string lyric(generator& g) {
    size_t length = 22 + static_cast<size_t>(pick(g, 36));
    std::string text;
    // In an accented print one line in twenty-five is in Korean.
    bool korean = g.accented && next(g.letters) % 25 == 0;
    while (text.size() < length) {
        if (!text.empty()) text += ' ';
        std::string w = word(g);
        text += korean ? korean_words[next(g.letters) % korean_count] : w;
    }
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    static const char* const ends[] = {"", "", ",", ",", ";", ".", "!"};
    text += ends[pick(g, 7)];
    if (g.accented) {
        // One line in eight is a quotation, or ends in a word with
        // an apostrophe, in curly quotes.
        uint64_t q = next(g.letters) % 24;
        if (q == 0) text = "\u201c" + text + "\u201d";
        else if (q == 1) text = "\u2018" + text + "\u2019";
        else if (q == 2) text += " Lord\u2019s";
    }
    return with_beyond(g, text);
}

std::string title(generator& g) {
    int n = 2 + pick(g, 4);
    std::string text;
    for (int i = 0; i < n; ++i) {
        std::string w = word(g);
        if (w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
        if (i) text += ' ';
        text += w;
    }
    return with_beyond(g, text);
}

std::string person(generator& g) {
    std::string name = first_names[pick(g, 20)];
    name += ' ';
    name += last_names[pick(g, 20)];
    return with_beyond(g, name);
}

std::string year(generator& g) {
    return std::to_string(1700 + pick(g, 326));
}

std::string tagged(const char* word, int number, generator& g, int remark_percent) {
    std::string text = word;
    if (number > 0) {
        text += ' ';
        text += std::to_string(number);
    }
    if (chance(g, remark_percent)) {
        text += ' ';
        text += remarks[pick(g, 8)];
    }
    return text;
}

// The lyric lines of one song, tag lines included: 4 to 12 stanzas.
std::vector<std::string> song_lines(generator& g) {
    std::vector<std::string> lines;
    int stanzas = 4 + pick(g, 9);
    auto body = [&](int n) {
        for (int i = 0; i < n; ++i) lines.push_back(lyric(g));
    };
    if (chance(g, 15)) {
        // Lines before the first tag line: an untagged stanza.
        lines.push_back(openings[pick(g, 4)]);
        body(pick(g, 3));
        --stanzas;
    }
    if (chance(g, 20)) {
        lines.push_back("Intro");
        lines.push_back(intro_notes[pick(g, 4)]);
        --stanzas;
    }
    int ending = stanzas > 4 ? pick(g, 4) : 0;  // 1: Tag, 2: End
    if (ending == 1 || ending == 2) --stanzas;
    bool bridge = stanzas > 4 && chance(g, 40);
    if (bridge) --stanzas;

    std::vector<std::string> chorus;
    bool has_chorus = chance(g, 70);
    if (has_chorus) {
        int n = 3 + pick(g, 3);
        for (int i = 0; i < n; ++i) chorus.push_back(lyric(g));
    }
    const char* verse_word = chance(g, 5) ? "Slide" : chance(g, 5) ? "VERSE" : "Verse";
    int verse = 0;
    for (int i = 0; i < stanzas; ++i) {
        if (has_chorus && i % 2 == 1) {
            int kind = pick(g, 10);
            lines.push_back(kind < 7 ? std::string("Chorus") : kind < 8 ? tagged("Chorus", 0, g, 100)
                                                        : kind < 9 ? std::string("CHORUS") : std::string("Chorus 1"));
            lines.insert(lines.end(), chorus.begin(), chorus.end());
        } else {
            lines.push_back(tagged(verse_word, ++verse, g, 10));
            body(4 + pick(g, 3));
        }
        if (bridge && i == stanzas - 2) {
            lines.push_back(chance(g, 30) ? "Bridge (quietly)" : "Bridge");
            body(2 + pick(g, 3));
        }
    }
    if (ending == 1) {
        lines.push_back("Tag");
        body(1 + pick(g, 2));
    } else if (ending == 2) {
        lines.push_back("End");
        if (chance(g, 50)) lines.push_back(end_notes[pick(g, 4)]);
        else body(1);
    }
    return lines;
}

std::string page_of(const generator& g) {
    return "Page " + std::to_string(g.page) + " of " + std::to_string(g.pages);
}

void put_song(generator& g, uint64_t number) {
    std::string name = title(g);
    std::vector<std::string> lines = song_lines(g);
    std::string credit = person(g);
    if (chance(g, 40)) credit += "; " + person(g);
    if (chance(g, 10)) credit += "; tr. " + person(g);
    std::string licence = licences[pick(g, 7)];
    std::string field;
    switch (pick(g, 4)) {
    case 0: field = "Words " + year(g) + ", music " + year(g); break;
    case 1: field = "Translated " + year(g); break;
    case 2: field = "Words and music " + year(g); break;
    default: field = "CCLI Song " + std::to_string(100000 + pick(g, 900000)); break;
    }

    put_line(g, indented(name));
    for (size_t i = 0; i < lines.size(); ++i) {
        put_line(g, indented(lines[i]));
        if (g.line >= page_lines && i + 1 < lines.size()) {
            // A page-break block: the footer, the next page's heading, an
            // empty line and the title again.
            put(g, std::string(67, ' ') + page_of(g) + "\f");
            ++g.page;
            g.line = 0;
            put_line(g, std::string(30, ' ') + "Schedule Detail (continued)");
            put_line(g, "");
            put_line(g, indented(name + " (continued)"));
        }
    }
    std::string right = "Song " + std::to_string(number) + " of " + std::to_string(g.songs);
    if (g.line + 3 > page_lines) {
        // The page ends with the song: the field line carries the footer.
        put_line(g, columns(indented(credit), 50, licence));
        put(g, columns(indented(field), 67, page_of(g)) + "\f");
        ++g.page;
        g.line = 0;
        put_line(g, "");
    } else {
        put_line(g, "");
        put_line(g, columns(indented(credit), 50, licence));
        put_line(g, columns(indented(field), 50, right));
        put_line(g, "");
    }
}

// One pass over the print; songs is the total to stop at (0: stop at size).
uint64_t run(generator& g, const print_shape& shape, uint64_t songs) {
    g.state = shape.seed;
    g.letters = ~shape.seed;
    g.beyond = shape.beyond;
    g.accented = shape.accented;
    put_line(g, "Schedule Detail for Service on Sunday, 27 December 2026, Morning Worship.");
    put_line(g, "");
    uint64_t n = 0;
    while (songs ? n < songs : g.bytes < shape.size) put_song(g, ++n);
    if (!g.buf.empty() && *g.sink) (*g.sink)(g.buf);
    g.buf.clear();
    return n;
}

} // namespace

uint64_t make_print(const print_shape& shape, const std::function<void(std::string_view)>& sink) {
    // The first pass counts the songs and pages that the footers and field
    // lines show; the line layout does not depend on those numbers.
    std::function<void(std::string_view)> none;
    generator count{};
    count.sink = &none;
    uint64_t songs = run(count, shape, shape.songs);
    generator g{};
    g.sink = &sink;
    g.songs = songs;
    g.pages = count.page;
    return run(g, shape, songs);
}

std::string make_print_text(const print_shape& shape) {
    std::string text;
    make_print(shape, [&](std::string_view piece) { text += piece; });
    return text;
}

} // namespace lyrafold::bench
