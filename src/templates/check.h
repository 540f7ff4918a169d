// The template checker: reads a template file by the template reader's
// rules (sections, names, bodies, terminators, comments, the "%!" lines)
// and says what in it cannot be meant: codes that address nothing, names
// that are no section, sections that run on, fields used where they are
// empty, constructs of the text-mode language that do not close, and
// markup written without a text mode. It writes no slot and changes no
// state of a run.
#ifndef LYRAFOLD_TEMPLATES_CHECK_H
#define LYRAFOLD_TEMPLATES_CHECK_H

#include <string>
#include <string_view>
#include <vector>

namespace lyrafold {

// One thing found, at a line and a column of the file (both from 1; a
// column counts characters of UTF-8, a byte that is no part of one counts
// as one).
struct finding {
    size_t line;
    size_t column;
    std::string what;
};

// The findings of a template file's text, the bytes as the template reader
// gets them (a carriage return before a line feed already dropped), in the
// order of their places, each once.
std::vector<finding> check_template(std::string_view text);
// The same for a whole file's bytes as they lie on disk.
std::vector<finding> check_file_bytes(std::string_view bytes);

// "FILE:LINE:COLUMN: what" and a line feed for each finding.
std::string format_findings(const std::string& file, const std::vector<finding>& found);

} // namespace lyrafold

#endif
