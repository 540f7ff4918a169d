// The escape table and its one writer.
#include "templates/templates.h"

namespace lyrafold {

std::array<slot_text, slot_count> escape;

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
    // The new text is made before the old one goes, so text may point into
    // the old one.
    escape[index] = std::make_shared<const std::string>(text);
    return *escape[index];
}

} // namespace lyrafold
