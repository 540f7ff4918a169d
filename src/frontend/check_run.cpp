// The --check command and the warnings of a run.
#include "frontend/check_run.h"

#include <cerrno>
#include <cstdio>

#include "frontend/frontend.h"
#include "lyrafold.h"
#include "platform/textfile.h"
#include "templates/check.h"
#include "templates/textmode.h"

namespace lyrafold {

namespace {

// The length is passed explicitly, so a percent sign or a zero byte in the text goes out as it
// stands.
void put_out_text(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

} // namespace

int check_command(const std::vector<std::string>& argv, err_stream& err) {
    if (argv.size() < 3) {
        err.put("Usage: lyrafold --check <template.dat>...\n");
        return exit_usage;
    }
    int status = exit_done;
    // Templates start at argv[2], after the program and --check; one that fails is skipped and the
    // rest are still checked.
    for (size_t i = 2; i < argv.size(); ++i) {
        std::string config = argv[i];
        text_in file;
        if (!open_config(file, config, argv[0], is_template_name(config) ? config : std::string(), true, err)) {
            status = exit_fatal;
            continue;
        }
        std::string bytes;
        bool whole = read_whole(file, bytes);
        // close_in stands first so that the file is closed even when the read failed.
        if (!close_in(file) || !whole) {
            err.alert("Fatal: Configuration file " + config + " could not be read\n");
            put_error_text(err, "Fatal", file.err);
            status = exit_fatal;
            continue;
        }
        std::vector<finding> found = check_file_bytes(bytes);
        std::string report = format_findings(config, found);
        if (found.empty()) report += config + ": nothing to report\n";
        else report += config + ": " + std::to_string(found.size()) + (found.size() == 1 ? " finding\n" : " findings\n");
        put_out_text(report);
        // Only exit_done gives way to 1: a failed template followed by one with findings still
        // ends in exit_fatal, as does the reverse order.
        if (!found.empty() && status == exit_done) status = 1;
    }
    std::fflush(stdout);
    return status;
}

// The path only labels the findings; the bytes are checked as given, and the file is not opened
// again.
void warn_template(const std::string& path, std::string_view bytes, text_mode mode, err_stream& err) {
    if (mode == text_mode::raw) return;
    std::string warnings;
    // Formatted one at a time, so that each finding gets its own "Warning: " prefix.
    for (const finding& f : check_file_bytes(bytes))
        warnings += "Warning: " + format_findings(path, {f});
    if (!warnings.empty()) err.alert_text(warnings);
}

} // namespace lyrafold
