// The escape table and its one writer.
#include "templates/templates.h"

#include <cstring>

namespace lyrafold {

std::array<slot_text, slot_count> escape;
std::array<bool, slot_count> has_code;
std::array<bool, slot_count> has_lf;

const std::array<std::string_view, tag_count> tags = {
    "Verse", "Chorus", "Bridge", "Intro", "End", "Slide", "Tag",
};

void init() {
    for (int i = 0; i < slot_count; ++i) {
        escape[i].reset();
        store_escape(i, {});
    }
    store_escape(slot_line, line_default);
}

const std::string& store_escape(int index, std::string_view text) {
    has_code[index] = !text.empty() && std::memchr(text.data(), '%', text.size()) != nullptr;
    has_lf[index] = !text.empty() && std::memchr(text.data(), '\n', text.size()) != nullptr;
    slot_text& slot = escape[index];
    // A text held by an expansion under way, or the one that text points
    // into, is left alone: the new text gets a string of its own, made
    // before the old one goes. Otherwise the slot's string is reused, so
    // the fields of every song and stanza need no new allocation.
    if (slot && slot.use_count() == 1) {
        const char* old = slot->data();
        bool inside = text.data() >= old && text.data() <= old + slot->size();
        if (!inside) {
            slot->assign(text.data(), text.size());
            return *slot;
        }
    }
    slot = std::make_shared<std::string>(text);
    return *slot;
}

} // namespace lyrafold
