// The template checker. It reads the file's text by the template reader's
// rules (template_file.cpp) without storing anything, takes each section's
// text apart at its codes, and then follows the codes from Schedule through
// the song and stanza loops, to know in which loop every text is written.
#include "templates/check.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "lyrafold.h"
#include "templates/slots.h"
#include "templates/templates.h"
#include "templates/textmode.h"

namespace lyrafold {

namespace {

constexpr size_t none = std::string_view::npos;

// The whole names of sections, for "did you mean".
constexpr std::array<std::string_view, 11> keywords = {"Schedule", "Song",  "Line",  "Stanza", "Verse", "Chorus",
                                                       "Bridge",   "Intro", "End",   "Slide",  "Tag"};

inline unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// The fields the print fills, by slot, with what they hold; kind 1 a field
// of the song, 2 of the stanza, 3 the header.
struct field_info {
    int slot;
    int kind;
    const char* what;
};
constexpr field_info fields[] = {
    {slot_author, 1, "the credit line's first field"},  {slot_licence, 1, "the credit line's second field"},
    {slot_header, 3, "the print's header text"},         {slot_title, 1, "the song's title"},
    {slot_copyright, 1, "the field line's left part"},   {slot_number, 2, "the rest of the stanza's tag line"},
    {slot_tag, 2, "the stanza's tag word"},              {slot_body, 2, "the stanza's lines"},
};
const field_info* field_of(int slot) {
    for (const field_info& f : fields)
        if (f.slot == slot) return &f;
    return nullptr;
}
// The fields "%*" and "%+" take: every field of the print but the lines.
bool is_short_field(char code) {
    int slot = slot_of_code(code);
    return slot != slot_body && field_of(slot) != nullptr;
}

bool always_empty(int slot) { return slot == 8 || slot == 9 || (slot >= 13 && slot <= 16); }

// The code characters of the text-mode language.
bool is_v2_char(char c) {
    return std::string_view("!\"#$&'()*+,-./0{|}~").find(c) != none;
}

// A code as it can be shown in a message.
std::string show_code(char c) {
    unsigned char b = byte(c);
    if (b == ' ') return "% followed by a space";
    if (b < 0x20 || b >= 0x7f) {
        static const char hex[] = "0123456789ABCDEF";
        return std::string("% followed by the byte 0x") + hex[b >> 4] + hex[b & 15];
    }
    return std::string("%") + c;
}

std::string slot_name(int slot) {
    if (slot == slot_stanza) return "Stanza";
    if (slot >= 1 && slot <= tag_count) return std::string(tags[slot - 1]);
    if (slot == slot_schedule) return "Schedule";
    if (slot == slot_song) return "Song";
    if (slot == slot_line) return "Line";
    return std::string(1, code_of_slot(slot));
}

// Letters A to Z folded, for comparing names.
size_t distance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            bool same = fold(byte(a[i - 1])) == fold(byte(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// The section name a mistyped one was probably meant to be, or "".
std::string_view nearest_name(std::string_view name) {
    size_t first = name.find_first_not_of(" \t");
    size_t last = name.find_last_not_of(" \t");
    std::string_view trimmed = first == none ? std::string_view() : name.substr(first, last + 1 - first);
    if (trimmed.empty() || trimmed.size() > 12) return {};
    std::string_view best;
    size_t best_distance = none;
    for (std::string_view k : keywords) {
        size_t d = distance(trimmed, k);
        if (d < best_distance) {
            best_distance = d;
            best = k;
        }
    }
    size_t allowed = best.size() <= 4 ? 1 : 2;
    return best_distance <= allowed ? best : std::string_view();
}

std::string did_you_mean(std::string_view name) {
    std::string_view near = nearest_name(name);
    if (near.empty()) return {};
    std::string text = "; did you mean " + std::string(near) + "?";
    if (same_nocase(near, name.substr(0, std::min(name.size(), near.size()))) && name.size() > near.size())
        text += " (spaces count in a name)";
    return text;
}

struct section {
    std::string_view name; // in the text
    int slot;
    size_t header;   // the header line's "%"
    size_t body;     // the text runs from here
    size_t end;      // to here
    bool terminated; // by a "%\" line, not by the end of the file
    size_t runs_into = none; // a line inside the text that reads like a header
    size_t may_run_into = none; // one that could be one, for a text cut off by the end of the file
    size_t uses = 0, uses_end = 0; // its codes in the checker's list of uses
};

// What a text does with its codes, as far as the loops are concerned.
enum class use_kind {
    slot,          // "%X", or a test of it "%{X"
    song_number,   // "%#C", "%{(C", "%{)C": the song's place
    stanza_number, // "%#s", "%{(s", "%{)s", "%~", "%{~Word": the stanza's
    stanza_count,  // "%/s": a song's
    ditto,         // '%"'
    names,         // "%$": the author field's names, the Names section between them
};
struct use {
    use_kind kind;
    size_t at;
    char code;
    bool test;
    size_t size = 2; // of the construct as written
};

enum context { outside = 0, in_song = 1, in_stanza = 2 };

class checker {
public:
    explicit checker(std::string_view text) : text_(text) {}

    std::vector<finding> run() {
        // Room for a usual template's sections and codes at once.
        sections_.reserve(32);
        uses_.reserve(128);
        opens_.reserve(16);
        read_sections();
        text_mode_ = declared_ && mode_ != text_mode::raw;
        for (size_t i = 0; i < sections_.size(); ++i)
            if (owner_[sections_[i].slot] == static_cast<int>(i)) scan(i);
        for (size_t i = 0; i < sections_.size(); ++i) check_section(i);
        if (owner_[slot_schedule] < 0) add(0, "no Schedule section: the template writes nothing");
        else walk(slot_schedule, outside, false);
        for (size_t at : ditto_candidates_)
            if (std::find(ditto_ok_.begin(), ditto_ok_.end(), at) == ditto_ok_.end())
                add(at, "%\" writes nothing here: it sets a Slide like the stanza before it, in the Slide section");
        for (size_t i = 0; i < sections_.size(); ++i) check_name(i);
        if (!mode_line_) check_markup();
        return finish();
    }

private:
    std::string_view text_;
    size_t first_line_ = 0; // where line 1 starts (after a byte-order mark)
    std::vector<section> sections_;
    std::array<int, slot_count> owner_ = filled(-1);
    bool mode_line_ = false; // a "%!text" line of any word
    bool declared_ = false;  // one that names a mode
    text_mode mode_ = text_mode::raw;
    bool text_mode_ = false;
    std::vector<use> uses_; // of every section kept, a section's side by side
    struct open {
        size_t at;
        bool otherwise;
    };
    std::vector<open> opens_; // the "%{" a section's scan has not seen closed
    std::array<bool, slot_count> referenced_ = filled(false);
    std::vector<std::pair<size_t, std::string>> found_;
    // The contexts a slot's text has been followed in: a bit for each
    // context, as a Slide's text and as another's.
    std::array<unsigned char, slot_count> visited_{};
    std::array<bool, slot_count> on_stack_ = filled(false);
    std::vector<size_t> ditto_candidates_, ditto_ok_;

    template <typename T> static std::array<T, slot_count> filled(T value) {
        std::array<T, slot_count> a;
        a.fill(value);
        return a;
    }

    // Cold: what leads to a finding (the building of its message above all)
    // is kept out of the way of a template's clean path.
    [[gnu::cold]] [[gnu::noinline]] void add(size_t at, std::string what) { found_.emplace_back(at, std::move(what)); }
    [[gnu::cold]] [[gnu::noinline]] void add(size_t at, const char* what) { found_.emplace_back(at, what); }

    size_t line_end(size_t p) const {
        size_t lf = text_.find('\n', p);
        return lf == none ? text_.size() : lf;
    }

    // The top level, as get_template reads it.
    void read_sections() {
        size_t n = text_.size(), p = 0;
        if (n > 0 && byte(text_[0]) == 0xEF) {
            static constexpr unsigned char mark[] = {0xEF, 0xBB, 0xBF};
            size_t i = 1;
            while (i < 3 && i < n && byte(text_[i]) == mark[i]) ++i;
            if (i == 3) {
                p = first_line_ = 3;
            } else if (i >= n || text_[i] == '\n') {
                p = i;
            } else {
                // Bytes that only begin like a mark: the line is a comment.
                p = line_end(i);
            }
        }
        while (p < n) {
            char c = text_[p];
            if (c == '\n') {
                ++p;
                continue;
            }
            if (c != '%') {
                p = line_end(p);
                continue;
            }
            size_t header = p, stop = line_end(p + 1);
            std::string_view name = text_.substr(p + 1, stop - p - 1);
            p = stop < n ? stop + 1 : n;
            if (!name.empty() && name[0] == '!') mode_line(name, header);
            int slot = select_slot(name);
            if (slot < 0) {
                ignored_header(name, header);
                continue;
            }
            section s{name, slot, header, p, p, false};
            read_body(s, p);
            if (owner_[slot] >= 0) {
                const section& before = sections_[static_cast<size_t>(owner_[slot])];
                add(header, "section " + std::string(name) + " is given a second time (first at line " +
                                std::to_string(line_of(before.header)) + "): this text is the one kept");
            }
            owner_[slot] = static_cast<int>(sections_.size());
            sections_.push_back(std::move(s));
        }
    }

    // A body, as get_escape reads it; p is left after its terminator. Only
    // a "%" that begins a line can end it, so it is read a line at a time.
    void read_body(section& s, size_t& p) {
        size_t n = text_.size(), q = p; // q: the start of a line
        for (;;) {
            if (q >= n) {
                s.end = q > s.body ? q - 1 : s.body;
                p = n;
                return;
            }
            if (text_[q] == '%') {
                if (q + 1 >= n) { // a lone "%" ending the file stays
                    s.end = q + 1;
                    p = n;
                    return;
                }
                if (text_[q + 1] == '\\') {
                    s.end = q > s.body ? q - 1 : s.body;
                    s.terminated = true;
                    p = q + 2;
                    return;
                }
                // The line's end, found once for the looks at the line and
                // the next line's start ("%" and a line feed are a code,
                // and end the line with it).
                size_t eol = line_end(q);
                if (s.runs_into == none && looks_like_header(q, eol)) s.runs_into = q;
                if (s.may_run_into == none && could_be_header(q, eol)) s.may_run_into = q;
                q = eol < n ? eol + 1 : n;
                continue;
            }
            size_t lf = line_end(q);
            q = lf < n ? lf + 1 : n;
        }
    }

    // A line in a body (q its "%", eol its end) that reads like a header:
    // the name of a section of its own, or a "%!" line.
    bool looks_like_header(size_t q, size_t eol) const {
        std::string_view rest = text_.substr(q + 1, eol - q - 1);
        if (!rest.empty() && rest[0] == '!') return true;
        size_t last = rest.find_last_not_of(" \t");
        rest = last == none ? std::string_view() : rest.substr(0, last + 1);
        for (std::string_view k : keywords)
            if (same_nocase(rest, k)) return true;
        return false;
    }

    // A line that may be a header of a free section: a letter and at least
    // two more after the "%", and no other code on the line.
    bool could_be_header(size_t q, size_t eol) const {
        std::string_view rest = text_.substr(q + 1, eol - q - 1);
        auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        return rest.size() >= 3 && letter(rest[0]) && letter(rest[1]) && letter(rest[2]) &&
               rest.find('%') == none;
    }

    void mode_line(std::string_view name, size_t header) {
        std::string_view mode;
        if (!header_argument(name, "!text", " \t", mode)) return;
        mode_line_ = true;
        text_mode m;
        if (find_mode(mode, m)) {
            mode_ = m;
            declared_ = true;
            return;
        }
        mode_ = text_mode::raw;
        declared_ = false;
        size_t at = header + 1 + static_cast<size_t>(mode.data() - name.data());
        if (mode.empty()) add(at, "%!text names no text mode (raw, rtf, html, xml, text or chordpro)");
        else add(at, "%!text names no text mode: \"" + std::string(mode) +
                         "\" is none of raw, rtf, html, xml, text, chordpro (read as raw)");
    }

    void ignored_header(std::string_view name, size_t header) {
        if (!name.empty() && name[0] == '!') return; // "%!" lines are the reader's own
        std::string what;
        if (name.empty()) what = "a line of a lone % outside a section is no section header";
        else what = "\"%" + std::string(name) + "\" is no section: a name begins with a letter or one of [ \\ ] ^ _ `";
        what += " (the lines after it are read as comments, up to a header)";
        add(header, what + did_you_mean(name));
    }

    // What the whole section says: a terminator missing, a name that is a
    // terminator's rest.
    void check_section(size_t i) {
        const section& s = sections_[i];
        size_t into = s.runs_into != none ? s.runs_into : s.terminated ? none : s.may_run_into;
        if (into != none)
            add(s.header, "section " + std::string(s.name) + " has no terminator line %\\ before line " +
                              std::to_string(line_of(into)) + ", which it swallows as text");
        if (s.name[0] == '\\')
            add(s.header, "a terminator line %\\ outside any section opens a section (written by %\\) "
                          "that runs on to the next terminator");
    }

    // A name chosen by its first character that looks like a misspelt
    // section name, or that the print overwrites.
    void check_name(size_t i) {
        const section& s = sections_[i];
        if (s.slot < slot_author || s.name[0] == '\\') return;
        const field_info* f = field_of(s.slot);
        if (f) {
            add(s.header, "section " + std::string(s.name) + " fills %" + std::string(1, code_of_slot(s.slot)) + ", " +
                              f->what + ", which the print overwrites" + did_you_mean(s.name));
            return;
        }
        if (referenced_[s.slot]) return;
        std::string hint = did_you_mean(s.name);
        if (!hint.empty())
            add(s.header, "section " + std::string(s.name) + " is written only by %" +
                              std::string(1, code_of_slot(s.slot)) + ", which no text uses" + hint);
    }

    // Takes one section's text apart at its codes.
    void scan(size_t index) {
        const section& s = sections_[index];
        std::vector<use>& uses = uses_;
        sections_[index].uses = uses.size();
        std::vector<open>& opens = opens_;
        opens.clear();
        size_t e = s.end;
        for (size_t i = s.body; i < e;) {
            size_t pct = text_.find('%', i);
            if (pct == none || pct >= e) break;
            if (pct + 1 >= e) {
                add(pct, "a lone % ends the text: it is dropped (write %% for a percent sign)");
                break;
            }
            char k = text_[pct + 1];
            i = pct + 2;
            if (k == '%') continue;
            if (k == '\n') {
                add(pct, "a % at the end of a line: it and the line feed both vanish (write %% for a percent sign)");
                continue;
            }
            int slot = slot_of_code(k);
            if (slot >= 1) {
                if (always_empty(slot)) add(pct, show_code(k) + " always writes nothing");
                else uses.push_back({use_kind::slot, pct, k, false, 2});
                continue;
            }
            if (!is_v2_char(k)) {
                add(pct, show_code(k) + " is no code: it writes nothing (write %% for a percent sign)");
                continue;
            }
            if (!text_mode_) {
                if (std::string_view("{|}#/*+~\"-,$0!").find(k) != none)
                    add(pct, show_code(k) + " works only in a template that declares a text mode (%!text); "
                                            "here it writes nothing");
                else add(pct, show_code(k) + " is no code: it writes nothing (write %% for a percent sign)");
                continue;
            }
            auto at = [&](size_t j) { return j < e ? text_[j] : '\0'; };
            size_t before = uses.size();
            switch (k) {
            case '{': {
                size_t j = pct + 2;
                bool negated = at(j) == '!';
                if (negated) ++j;
                char t = at(j);
                if (j >= e) {
                    add(pct, "%{ needs a test after it");
                    break;
                }
                if (t == '(' || t == ')') {
                    char loop = at(j + 1);
                    if (loop == 'C') uses.push_back({use_kind::song_number, pct, k, true});
                    else if (loop == 's') uses.push_back({use_kind::stanza_number, pct, k, true});
                    else {
                        add(pct, std::string("%{") + (negated ? "!" : "") + t +
                                     " needs C (the songs) or s (the stanzas) after it");
                        break;
                    }
                    i = j + 2;
                } else if (t == '~') {
                    size_t len = 0;
                    for (std::string_view tag : tags)
                        if (j + 1 + tag.size() <= e && same_nocase(text_.substr(j + 1, tag.size()), tag))
                            len = tag.size();
                    if (len == 0) {
                        add(pct, "%{~ needs a tag word after it: Verse, Chorus, Bridge, Intro, End, Slide or Tag");
                        break;
                    }
                    uses.push_back({use_kind::stanza_number, pct, k, true});
                    i = j + 1 + len;
                } else if (t == 'C' || t == 's') {
                    add(pct, std::string("%{") + t + " tests no field: " +
                                 (t == 'C' ? "%{(C and %{)C test the first and the last song"
                                           : "%{(s and %{)s test the first and the last stanza"));
                    break;
                } else if (is_verse_test(t)) {
                    uses.push_back({use_kind::stanza_number, pct, k, true});
                    i = j + 1;
                } else if (slot_of_code(t) >= 1) {
                    uses.push_back({use_kind::slot, pct, t, true});
                    i = j + 1;
                } else {
                    add(pct, "%{ needs a test: a code's character (%{A), (C, )C, (s, )s, ~ and a tag word, or one "
                             "of the verse's & ' .");
                    break;
                }
                opens.push_back({pct, false});
                break;
            }
            case '|':
                if (opens.empty()) add(pct, "%| stands outside any %{ ... %}");
                else if (opens.back().otherwise)
                    add(pct, "a second %| in the %{ of line " + std::to_string(line_of(opens.back().at)) +
                                 ", column " + std::to_string(column_of(opens.back().at)));
                else opens.back().otherwise = true;
                break;
            case '}':
                if (opens.empty()) add(pct, "%} closes no %{");
                else opens.pop_back();
                break;
            case '#':
            case '/': {
                char loop = at(pct + 2);
                if (loop == 'C') {
                    if (k == '#') uses.push_back({use_kind::song_number, pct, k, false});
                } else if (loop == 's') {
                    uses.push_back({k == '#' ? use_kind::stanza_number : use_kind::stanza_count, pct, k, false});
                } else {
                    add(pct, std::string("%") + k + " needs C (the songs) or s (the stanzas) after it");
                    break;
                }
                i = pct + 3;
                break;
            }
            case '*':
            case '+': {
                char f = at(pct + 2);
                if (pct + 2 >= e || !is_short_field(f)) {
                    add(pct, std::string("%") + k + " needs a field of the print after it: S, T, A, L, c, t or n");
                    break;
                }
                uses.push_back({use_kind::slot, pct, f, false});
                i = pct + 3;
                if (k == '*') {
                    if (pct + 3 >= e || text_[pct + 3] == '\n') {
                        add(pct, std::string("%*") + f + " needs the character to repeat after it");
                        break;
                    }
                    size_t j = pct + 4;
                    if (byte(text_[pct + 3]) >= 0xC0)
                        while (j < e && (byte(text_[j]) & 0xC0) == 0x80) ++j;
                    i = j;
                }
                break;
            }
            case '~':
            case '-':
                uses.push_back({use_kind::stanza_number, pct, k, false});
                break;
            case '"':
                uses.push_back({use_kind::ditto, pct, k, false});
                break;
            case ',':
                uses.push_back({use_kind::song_number, pct, k, false});
                break;
            case '$':
                uses.push_back({use_kind::names, pct, k, false});
                break;
            case '0':
            case '!':
                break;
            default:
                add(pct, show_code(k) + " is no code: it writes nothing (write %% for a percent sign)");
                break;
            }
            if (uses.size() > before) uses.back().size = i - pct;
        }
        sections_[index].uses_end = uses.size();
        for (const open& o : opens) add(o.at, "%{ is not closed by a %} in section " + std::string(s.name));
    }

    // Follows the codes of slot's text, written in context ctx; slide: the
    // text sets a Slide stanza.
    void walk(int slot, context ctx, bool slide) {
        unsigned char bit = static_cast<unsigned char>(1u << (ctx * 2 + (slide ? 1 : 0)));
        if (visited_[slot] & bit) return;
        visited_[slot] |= bit;
        int index = owner_[slot];
        if (index < 0) return;
        on_stack_[slot] = true;
        const section& s = sections_[static_cast<size_t>(index)];
        std::string_view name = s.name;
        for (size_t k = s.uses; k < s.uses_end; ++k) {
            const use& u = uses_[k];
            switch (u.kind) {
            case use_kind::slot:
                follow(u, slot_of_code(u.code), ctx, slide, name);
                break;
            case use_kind::song_number:
            case use_kind::stanza_count: // "%/s"
                if (ctx == outside) empty_here(u, nullptr, "song", name);
                break;
            case use_kind::stanza_number:
                if (ctx != in_stanza) empty_here(u, nullptr, "stanza", name);
                break;
            case use_kind::names: // "%$"
                if (ctx == outside) empty_here(u, nullptr, "song", name);
                else if (owner_[slot_names] >= 0) {
                    referenced_[slot_names] = true;
                    if (!on_stack_[slot_names]) walk(slot_names, ctx, slide);
                }
                break;
            case use_kind::ditto: // '%"'
                if (ctx != in_stanza) empty_here(u, nullptr, "stanza", name);
                else (slide ? ditto_ok_ : ditto_candidates_).push_back(u.at);
                break;
            }
        }
        on_stack_[slot] = false;
    }

    std::string code_text(const use& u) const { return std::string(text_.substr(u.at, u.size)); }

    static std::string where_empty(const char* loop, std::string_view section) {
        return std::string("empty here: section ") + std::string(section) + " is written outside the " + loop + " loop";
    }

    // The messages of the walk, each out of its way (and off its stack,
    // which goes as deep as the template's sections call each other).
    // A code of a loop's written outside it (what: the field it is).
    [[gnu::cold]] [[gnu::noinline]] void empty_here(const use& u, const char* what, const char* loop,
                                                    std::string_view section) {
        std::string code = code_text(u);
        if (what) code += std::string(" (") + what + ")";
        add(u.at, code + " is the " + loop + "'s, " + where_empty(loop, section));
    }
    // A code that writes a section there is none of.
    [[gnu::cold]] [[gnu::noinline]] void addresses_nothing(const use& u, int slot) {
        std::string what = code_text(u) + " addresses nothing: ";
        if (slot == slot_songs || slot == slot_stanzas)
            what += std::string("inside the ") + (slot == slot_songs ? "songs" : "stanzas") +
                    " it is no loop but the section whose name begins with " + u.code + ", and there is none";
        else if (slot <= slot_line) what += "the template has no " + slot_name(slot) + " section";
        else what += std::string("no section's name begins with ") + u.code;
        add(u.at, what);
    }
    [[gnu::cold]] [[gnu::noinline]] void inside_itself(const use& u, int slot) {
        add(u.at, code_text(u) + " writes section " + slot_name(slot) +
                      " inside itself: the run skips it with a warning (a template loop)");
    }

    void follow(const use& u, int slot, context ctx, bool slide, std::string_view name) {
        if (!u.test && u.code == 'C' && ctx == outside) {
            if (owner_[slot_song] < 0) add(u.at, "%C writes the Song section for every song, and there is no Song section");
            else walk(slot_song, in_song, false);
            return;
        }
        if (!u.test && u.code == 's' && ctx == in_song) {
            bool any = false;
            for (int k = 1; k <= tag_count; ++k)
                if (has_text(k)) {
                    any = true;
                    walk(k, in_stanza, k == 6);
                }
            if (has_text(slot_stanza)) {
                any = true;
                walk(slot_stanza, in_stanza, !has_text(6));
            }
            if (!any) add(u.at, "%s writes a stanza section for every stanza, and there is none (Stanza, Verse, ...)");
            return;
        }
        if (!u.test && u.code == 's' && ctx == outside) {
            add(u.at, "%s outside the songs: the stanza loop belongs in Song (here it writes what the last song left)");
            return;
        }
        if (const field_info* f = field_of(slot)) {
            if (f->kind == 1 && ctx == outside) empty_here(u, f->what, "song", name);
            if (f->kind == 2 && ctx != in_stanza) empty_here(u, f->what, "stanza", name);
            return;
        }
        referenced_[slot] = true;
        if (owner_[slot] < 0) {
            if (slot != slot_line) addresses_nothing(u, slot); // the Line text has its default
            return;
        }
        if (u.test) return;
        if (on_stack_[slot]) {
            inside_itself(u, slot);
            return;
        }
        walk(slot, ctx, slide);
    }

    bool has_text(int slot) const {
        int index = owner_[slot];
        if (index < 0) return false;
        const section& s = sections_[static_cast<size_t>(index)];
        return s.end > s.body;
    }

    // RTF or HTML written without a text mode: the print's texts then go
    // into the markup as they are.
    void check_markup() {
        size_t rtf = none, html = none;
        for (size_t i = 0; i < sections_.size(); ++i) {
            if (owner_[sections_[i].slot] != static_cast<int>(i)) continue;
            std::string_view body = text_.substr(sections_[i].body, sections_[i].end - sections_[i].body);
            size_t r = body.find("{\\rtf");
            if (r != none) rtf = std::min(rtf, sections_[i].body + r);
            for (size_t p = body.find('<'); p != none; p = body.find('<', p + 1)) {
                static constexpr std::string_view starts[] = {"<html", "<!doctype html", "<body"};
                bool found = false;
                for (std::string_view st : starts)
                    if (p + st.size() <= body.size() && same_nocase(body.substr(p, st.size()), st)) found = true;
                if (found) {
                    html = std::min(html, sections_[i].body + p);
                    break;
                }
            }
        }
        if (rtf != none)
            add(rtf, "the template writes RTF but declares no text mode: add a line %!text rtf (without it the "
                     "print's texts go into the document as they are, and a { or \\ in a lyric breaks it)");
        if (html != none)
            add(html, "the template writes HTML but declares no text mode: add a line %!text html (without it "
                      "the print's texts go into the page as they are, and a < or & in a lyric breaks it)");
    }

    size_t line_of(size_t at) const {
        return 1 + static_cast<size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }
    size_t column_of(size_t at) const {
        size_t start = at == 0 ? 0 : text_.rfind('\n', at - 1);
        start = start == none ? first_line_ : start + 1;
        if (start > at) start = at;
        size_t column = 1;
        for (size_t p = start; p < at; ++p)
            if ((byte(text_[p]) & 0xC0) != 0x80) ++column;
        return column;
    }

    std::vector<finding> finish() {
        std::stable_sort(found_.begin(), found_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<finding> list;
        for (size_t i = 0; i < found_.size(); ++i) {
            bool repeated = false;
            for (size_t j = i; j > 0 && found_[j - 1].first == found_[i].first; --j)
                if (found_[j - 1].second == found_[i].second) repeated = true;
            if (!repeated) list.push_back({line_of(found_[i].first), column_of(found_[i].first), found_[i].second});
        }
        return list;
    }
};

} // namespace

std::vector<finding> check_template(std::string_view text) { return checker(text).run(); }

std::vector<finding> check_file_bytes(std::string_view bytes) {
    // The text as the template reader reads the file: a carriage return
    // before a line feed is dropped, any other kept. A run up to the next
    // carriage return at a time; a file without one is the text itself.
    if (bytes.find('\r') == std::string_view::npos) return check_template(bytes);
    std::string text;
    text.reserve(bytes.size());
    size_t from = 0;
    for (;;) {
        size_t cr = bytes.find('\r', from);
        if (cr == std::string_view::npos) break;
        bool dropped = cr + 1 < bytes.size() && bytes[cr + 1] == '\n';
        text.append(bytes.data() + from, dropped ? cr - from : cr + 1 - from);
        from = cr + 1;
    }
    text.append(bytes.data() + from, bytes.size() - from);
    return check_template(text);
}

std::string format_findings(const std::string& file, const std::vector<finding>& found) {
    std::string out;
    for (const finding& f : found)
        out += file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " + f.what + "\n";
    return out;
}

} // namespace lyrafold
