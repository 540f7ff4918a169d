// What a file that is not a print is, by its first bytes: the documents
// people pick by mistake in place of the print saved as text.
#include <cstring>

#include "frontend/frontend.h"

namespace lyrafold {

namespace {

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The start of the text in ASCII, letters folded to lower case, past a
// byte-order mark (UTF-16 units outside ASCII end it) and white space.
std::string ascii_start(std::string_view start) {
    std::string text;
    bool le = starts_with(start, "\xFF\xFE"), be = starts_with(start, "\xFE\xFF");
    if (le || be) {
        for (size_t i = 2; i + 1 < start.size(); i += 2) {
            unsigned char low = static_cast<unsigned char>(start[le ? i : i + 1]);
            if (start[le ? i + 1 : i] != '\0' || low >= 0x80) break;
            text += static_cast<char>(low);
        }
    } else {
        text = starts_with(start, "\xEF\xBB\xBF") ? start.substr(3) : start;
    }
    size_t from = text.find_first_not_of(" \t\r\n\f\v");
    text.erase(0, from == std::string::npos ? text.size() : from);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A tag's name ends at white space, '>' or '/' (or where the bytes looked
// at end).
bool tag_at(const std::string& text, std::string_view tag) {
    if (!starts_with(text, tag)) return false;
    return text.size() == tag.size() || std::strchr(" \t\r\n\f>/", text[tag.size()]) != nullptr;
}

bool html_page(std::string_view start) {
    std::string text = ascii_start(start);
    if (tag_at(text, "<html")) return true;
    if (!starts_with(text, "<!doctype")) return false;
    // The name of the document type follows after white space.
    size_t name = text.find_first_not_of(" \t\r\n\f", 9);
    return name != 9 && name != std::string::npos && tag_at(text.substr(name), "html");
}

} // namespace

const char* document_kind(std::string_view start) {
    static const struct {
        std::string_view magic;
        const char* kind;
    } magics[] = {
        {"%PDF-", "a PDF document"},
        {"PK\x03\x04", "a Word, OpenDocument or other ZIP file"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "an old Word document"},
        {"{\\rtf", "an RTF document"},
        {"\x89PNG\r\n\x1A\n", "a PNG picture"},
        {"\xFF\xD8\xFF", "a JPEG picture"},
        {"GIF87a", "a GIF picture"},
        {"GIF89a", "a GIF picture"},
    };
    for (const auto& m : magics)
        if (starts_with(start, m.magic)) return m.kind;
    if (html_page(start)) return "an HTML page";
    return nullptr;
}

} // namespace lyrafold
