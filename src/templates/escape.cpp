// The escape table and its one writer.
#include "templates/slots.h"

#include <algorithm>
#include <cstring>

namespace lyrafold {

std::array<escape_slot, slot_count> escape;

const std::array<std::string_view, tag_count> tags = {
    "Verse", "Chorus", "Bridge", "Intro", "End", "Slide", "Tag",
};

namespace {
// The contents that their slots replaced while an expansion held them:
// each is freed when its last holder lets it go.
std::vector<std::unique_ptr<slot_content>> replaced;

// Sets the flags of a slot for the text it now holds.
const std::string& set_flags(escape_slot& slot) {
    const std::string& text = slot.content->text;
    slot.has_code = std::memchr(text.data(), '%', text.size()) != nullptr;
    slot.has_lf = std::memchr(text.data(), '\n', text.size()) != nullptr;
    return text;
}

// Gives the slot a content of its own; one that an expansion holds is kept
// until that lets it go.
void new_content(escape_slot& slot) {
    auto fresh = std::make_unique<slot_content>();
    if (slot.content && slot.content->holds > 0) {
        slot.content->replaced = true;
        replaced.push_back(std::move(slot.content));
    }
    slot.content = std::move(fresh);
}

// The slot's content to be written anew: its own when nobody holds it (its
// pieces dropped), else a new one.
slot_content& fresh_content(escape_slot& slot) {
    if (!slot.content || slot.content->holds > 0) {
        new_content(slot);
    } else {
        slot.content->pieces.clear();
        slot.content->cut = false;
        slot.content->lines = false;
    }
    return *slot.content;
}
} // namespace

void free_replaced(slot_content& content) {
    auto it = std::find_if(replaced.begin(), replaced.end(),
                           [&](const std::unique_ptr<slot_content>& p) { return p.get() == &content; });
    if (it != replaced.end()) replaced.erase(it);
}

void init() {
    tmode = text_mode::raw;
    for (int i = 0; i < slot_count; ++i) {
        new_content(escape[i]);
        store_escape(i, {});
    }
    store_escape(slot_line, line_default);
}

const std::string& store_escape(int index, std::string_view text) {
    escape_slot& slot = escape[index];
    // A text held by an expansion under way, or the one that text points
    // into, is left alone: the new text gets a content of its own, made
    // before the old one goes. Otherwise the slot's string is reused, so
    // the fields of every song and stanza need no new allocation.
    if (slot.content && slot.content->holds == 0) {
        std::string& old = slot.content->text;
        bool inside = text.data() >= old.data() && text.data() <= old.data() + old.size();
        if (!inside) {
            // Emptied first: appending needs none of the overlap checks
            // of assign, and the text is known to lie outside the string.
            slot_content& content = fresh_content(slot);
            content.text.clear();
            content.text.append(text.data(), text.size());
            return set_flags(slot);
        }
    }
    auto content = std::make_unique<slot_content>();
    content->text.assign(text.data(), text.size());
    if (slot.content && slot.content->holds > 0) {
        slot.content->replaced = true;
        replaced.push_back(std::move(slot.content));
    }
    slot.content = std::move(content);
    return set_flags(slot);
}

std::string& open_escape(int index, size_t size) {
    escape_slot& slot = escape[index];
    slot.has_code = slot.has_lf = true;
    slot_content& content = fresh_content(slot);
    content.text.resize(size);
    return content.text;
}

const std::string& close_escape(int index) { return set_flags(escape[index]); }

const std::string& store_data(int index, std::string_view text) {
    escape_slot& slot = escape[index];
    // Escaped straight into the slot's string when nobody holds it and the
    // text lies elsewhere, as store_escape does.
    std::string* to;
    std::unique_ptr<slot_content> fresh;
    const std::string* old = slot.content ? &slot.content->text : nullptr;
    bool inside = old && text.data() >= old->data() && text.data() <= old->data() + old->size();
    if (slot.content && slot.content->holds == 0 && !inside) {
        to = &fresh_content(slot).text;
        to->clear();
    } else {
        fresh = std::make_unique<slot_content>();
        to = &fresh->text;
    }
    if (add_escaped(*to, text, tmode)) left_out = true;
    if (fresh) {
        if (slot.content && slot.content->holds > 0) {
            slot.content->replaced = true;
            replaced.push_back(std::move(slot.content));
        }
        slot.content = std::move(fresh);
    }
    slot.has_code = false;
    slot.has_lf = std::memchr(to->data(), '\n', to->size()) != nullptr;
    return *to;
}

const std::string& close_lines(int index) {
    escape_slot& slot = escape[index];
    slot_content& content = *slot.content;
    content.lines = true;
    // A single line has no Line text to expand: it is copied as it is.
    slot.has_code = slot.has_lf = std::memchr(content.text.data(), '\n', content.text.size()) != nullptr;
    return content.text;
}

} // namespace lyrafold
