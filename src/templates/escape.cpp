// The escape table and its one writer.
#include "templates/slots.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "run.h"

namespace lyrafold {

const std::array<std::string_view, tag_count> tags = {
    "Verse", "Chorus", "Bridge", "Intro", "End", "Slide", "Tag",
};

namespace {
// Sets the flags of a slot for the text it now holds.
const std::string& set_flags(escape_slot& slot) {
    const std::string& text = slot.content->text;
    slot.has_code = std::memchr(text.data(), '%', text.size()) != nullptr;
    slot.has_lf = std::memchr(text.data(), '\n', text.size()) != nullptr;
    return text;
}

// Gives the slot the content fresh, if there is one; the one it replaces is
// kept while an expansion holds it, until that lets it go.
void install(escape_table& table, escape_slot& slot, std::unique_ptr<slot_content> fresh) {
    if (!fresh) return;
    if (slot.content && slot.content->holds > 0) {
        slot.content->replaced = true;
        table.replaced.push_back(std::move(slot.content));
    }
    slot.content = std::move(fresh);
}

// What was made of a content's text, dropped before the text is written
// anew in place: its pieces (made only when it was cut, and only then can
// it decide) and its steps (only once stepped).
inline void drop_made(slot_content& content) {
    if (content.cut) {
        content.pieces.clear();
        content.cut = false;
        content.decides = false;
    }
    if (content.stepped) {
        content.steps.clear();
        content.stepped = false;
    }
    content.runs.clear();
    content.lines = false;
}

// The slot's content to be written anew: its own when nobody holds it (what
// was made of it dropped), else a new one.
slot_content& fresh_content(escape_table& table, escape_slot& slot) {
    if (slot.content->holds > 0) install(table, slot, std::make_unique<slot_content>());
    else drop_made(*slot.content);
    return *slot.content;
}

// Where a new text of the slot is written. A text held by an expansion
// under way, or the one the new text lies in, is left alone: the new text
// goes into fresh, a content that install gives the slot once the text is
// written. Otherwise the slot's own string is emptied and reused, so the
// fields of every song and stanza need no new allocation. Made part of
// each store that calls it: for a short field it is most of the store.
__attribute__((always_inline)) inline std::string& target(escape_slot& slot, std::string_view text,
                                                          std::unique_ptr<slot_content>& fresh) {
    ++slot.writes;
    slot_content& content = *slot.content;
    if (content.holds == 0) {
        const std::string& old = content.text;
        bool inside = text.data() >= old.data() && text.data() <= old.data() + old.size();
        if (!inside) {
            drop_made(content);
            content.text.clear();
            return content.text;
        }
    }
    fresh = std::make_unique<slot_content>();
    return fresh->text;
}
} // namespace

void free_replaced(escape_table& table, slot_content& content) {
    auto it = std::find_if(table.replaced.begin(), table.replaced.end(),
                           [&](const content_ptr& p) { return p.get() == &content; });
    if (it != table.replaced.end()) table.replaced.erase(it);
}

escape_table::escape_table() : first(new content_room[slot_count]) {
    for (size_t k = 0; k < slot_count; ++k) {
        slot_content* content = ::new (first[k].bytes) slot_content();
        content->in_block = true;
        slots[k].content.reset(content);
    }
    store_escape(*this, slot_line, line_default);
}

namespace {
// The slot's text replaced by text as it is; its flags are the caller's.
escape_slot& put_as_is(escape_table& table, int index, std::string_view text) {
    escape_slot& slot = table[index];
    std::unique_ptr<slot_content> fresh;
    // Appended to an empty string: none of the overlap checks of assign
    // are needed, since the text is known to lie elsewhere.
    target(slot, text, fresh).append(text.data(), text.size());
    if (fresh) install(table, slot, std::move(fresh));
    return slot;
}
} // namespace

const std::string& store_escape(escape_table& table, int index, std::string_view text) {
    return set_flags(put_as_is(table, index, text));
}

std::string& open_escape(escape_table& table, int index, size_t size) {
    escape_slot& slot = table[index];
    ++slot.writes;
    slot.has_code = slot.has_lf = true;
    slot_content& content = fresh_content(table, slot);
    content.text.resize(size);
    return content.text;
}

const std::string& close_escape(escape_table& table, int index) { return set_flags(table[index]); }

namespace {
// The slot's text replaced by text encoded as data; its flags are the
// caller's to set.
escape_slot& put_data(run_state& r, int index, std::string_view text) {
    escape_slot& slot = r.escape[index];
    // The text the slot holds already, with nothing in it to encode (a
    // credit field as empty as the song before's): the slot keeps it as it
    // is.
    if (!slot.has_code && !slot.content->lines) {
        const std::string& old = slot.content->text;
        if (old.size() == text.size() && (text.empty() || std::memcmp(old.data(), text.data(), text.size()) == 0) &&
            encodes_nothing(text, r.mode))
            return slot;
    }
    std::unique_ptr<slot_content> fresh;
    if (add_encoded(target(slot, text, fresh), text, r.mode, r.decoded)) r.left_out = true;
    if (fresh) install(r.escape, slot, std::move(fresh));
    return slot;
}
} // namespace

const std::string& store_data(run_state& r, int index, std::string_view text) {
    escape_slot& slot = put_data(r, index, text);
    const std::string& stored = slot.content->text;
    slot.has_code = false;
    slot.has_lf = std::memchr(stored.data(), '\n', stored.size()) != nullptr;
    return stored;
}

const std::string& store_data_line(run_state& r, int index, std::string_view text) {
    assert(text.find('\n') == std::string_view::npos);
    escape_slot& slot = put_data(r, index, text);
    // No encoding makes a line feed.
    slot.has_code = slot.has_lf = false;
    return slot.content->text;
}

const std::string& store_letters(escape_table& table, int index, std::string_view text) {
    assert(std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }));
    escape_slot& slot = put_as_is(table, index, text);
    slot.has_code = slot.has_lf = false; // letters and digits hold no "%" and no line feed
    return slot.content->text;
}

const std::string& close_lines(escape_table& table, int index, size_t breaks) {
    escape_slot& slot = table[index];
    slot_content& content = *slot.content;
    assert(static_cast<size_t>(std::count(content.text.begin(), content.text.end(), '\n')) == breaks);
    content.lines = true;
    content.breaks = breaks;
    // A single line has no Line text to expand: it is copied as it is.
    slot.has_code = slot.has_lf = breaks > 0;
    return content.text;
}

} // namespace lyrafold
