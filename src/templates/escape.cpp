// The escape table and its one writer.
#include "templates/templates.h"

#include <cstring>

namespace lyrafold {

std::array<slot_text, slot_count> escape;
std::array<bool, slot_count> has_code;
std::array<bool, slot_count> has_lf;
std::array<slot_pieces, slot_count> pieces;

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

namespace {
// For every byte, which of the two it is: 1 for '%', 2 for '\n'.
constexpr unsigned char is_percent = 1, is_lf = 2;
const std::array<unsigned char, 256> flag_of = [] {
    std::array<unsigned char, 256> flags{};
    flags['%'] = is_percent;
    flags['\n'] = is_lf;
    return flags;
}();

// Sets has_code and has_lf of a slot for text. Most stored texts are short
// fields (a tag word, a stanza number): those are looked through in one
// pass here, which is cheaper than two calls of memchr.
void set_flags(int index, std::string_view text) {
    if (text.size() <= 16) {
        unsigned char found = 0;
        for (char c : text) found |= flag_of[static_cast<unsigned char>(c)];
        has_code[index] = found & is_percent;
        has_lf[index] = found & is_lf;
        return;
    }
    has_code[index] = std::memchr(text.data(), '%', text.size()) != nullptr;
    has_lf[index] = std::memchr(text.data(), '\n', text.size()) != nullptr;
}
} // namespace

const std::string& store_escape(int index, std::string_view text) {
    set_flags(index, text);
    pieces[index].reset();
    slot_text& slot = escape[index];
    // A text held by an expansion under way, or the one that text points
    // into, is left alone: the new text gets a string of its own, made
    // before the old one goes. Otherwise the slot's string is reused, so
    // the fields of every song and stanza need no new allocation.
    if (slot && slot.use_count() == 1) {
        const char* old = slot->data();
        bool inside = text.data() >= old && text.data() <= old + slot->size();
        if (!inside) {
            // Emptied first: appending needs none of the overlap checks
            // of assign, and the text is known to lie outside the string.
            slot->clear();
            slot->append(text.data(), text.size());
            return *slot;
        }
    }
    slot = std::make_shared<std::string>(text);
    return *slot;
}

std::string& open_escape(int index, size_t size) {
    slot_text& slot = escape[index];
    pieces[index].reset();
    if (!slot || slot.use_count() != 1) slot = std::make_shared<std::string>();
    slot->resize(size);
    return *slot;
}

const std::string& close_escape(int index) {
    set_flags(index, *escape[index]);
    return *escape[index];
}

} // namespace lyrafold
