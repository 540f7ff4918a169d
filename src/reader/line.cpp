// The lowest layer of the print reader: lines, words and the header.
#include "lyrafold.h"
#include "platform/unicode.h"
#include "reader/reader.h"
#include "run.h"

namespace lyrafold {

line_end get_line(text_in& file, std::string& buf) {
    buf.clear();
    return add_line(file, buf);
}

void get_word(text_in& file, std::string& buf) {
    buf.clear();
    int c = get_char(file);
    while (c == ' ' || c == '\n') c = get_char(file);
    while (c != end_of_file && c != ' ' && c != '\n') {
        buf += static_cast<char>(c);
        c = get_char(file);
    }
}

void get_schedule(run_state& r, text_in& file) {
    std::string& temp = r.temp;
    get_word(file, temp);
    if (temp != "Schedule") r.err->alert("Warning: this doesn't look like a Schedule print.\n");
    get_word(file, temp);
    if (temp != "Detail") r.err->alert("Warning: this doesn't look like a Schedule Detail print.\n");
    get_word(file, temp);
    get_word(file, temp);

    // The header text: from the first character after the spaces up to the
    // next period, over as many lines as it takes.
    temp.clear();
    int c = get_char(file);
    while (c == ' ') c = get_char(file);
    if (c != end_of_file) {
        temp += static_cast<char>(c);
        while ((c = get_char(file)) != end_of_file && c != '.') temp += static_cast<char>(c);
    }
    if (r.mode == text_mode::raw) {
        // Its first three characters are not part of the field.
        if (temp.size() > header_skip) r.fields.header.assign(temp, header_skip);
        else r.fields.header.clear();
        get_line(file, temp);
        return;
    }
    // In a text mode the text keeps its inner periods ("St. Mary's"): it
    // runs on to the last period of the line where it met its first one.
    if (c == '.') {
        std::string rest;
        get_line_run(file, rest);
        size_t last = rest.rfind('.');
        if (last != std::string::npos) {
            temp += '.';
            temp.append(rest, 0, last);
        }
    }
    // The first three characters, not bytes, are dropped.
    r.fields.header.assign(temp, char_offset(temp, header_skip));
}

} // namespace lyrafold
