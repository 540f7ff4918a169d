// The template checker as the program uses it: the --check command, and the
// warnings a run with a text-mode template writes before its titles.
#ifndef LYRAFOLD_FRONTEND_CHECK_RUN_H
#define LYRAFOLD_FRONTEND_CHECK_RUN_H

#include <string>
#include <string_view>
#include <vector>

#include "templates/textmode.h"

namespace lyrafold {

struct err_stream;

// "lyrafold --check TEMPLATE...": each template (a path, or a template by
// its name as -c takes it) is checked; its findings and a summary line go
// to the standard output, the messages of a template that cannot be read
// to err. 0 when no template has anything to report, 1 when one has, 2
// without a template named, 12 when one fails to open or to be read.
int check_command(const std::vector<std::string>& argv, err_stream& err);

// For a run, once its template is loaded: when the template's mode is a
// text mode, the findings in the template file's bytes (as read from path)
// go to err, each once as a "Warning: FILE:LINE:COLUMN: ..." line. A raw
// template is left silent.
void warn_template(const std::string& path, std::string_view bytes, text_mode mode, err_stream& err);

} // namespace lyrafold

#endif
