/*
 * Decides whether a command line asks for help, the version or a normal run, and builds the
 * matching text. Tools pass their argument list to toolRequest, which finds an option anywhere in
 * it. The plug-in passes its whole command line to pluginRequest, which matches only the exact
 * text. answer turns either request into text, and answerTool prints it and gives the exit status.
 */
#include "command_line/standard_options.h"

#include <algorithm>
#include <cstdio>

namespace orvo::command_line {

namespace {
// An argument must equal the option as a whole, so "--help=x" does not count.
bool has(const std::vector<std::string>& arguments, std::string_view option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}
}  // namespace

Request toolRequest(const std::vector<std::string>& arguments) {
    // Help is tested first, so giving both options asks for the usage.
    if (has(arguments, "--help")) return Request::Help;
    if (has(arguments, "--version")) return Request::Version;
    return Request::Run;
}

// The comparison is exact: " --help" with a leading blank is a Run.
Request pluginRequest(std::string_view commandLine) {
    if (commandLine == "--help") return Request::Help;
    if (commandLine == "--version") return Request::Version;
    return Request::Run;
}

std::string versionText(std::string_view program) {
    return std::string(program) + " " + kVersion + "\n";
}

std::string answer(Request request, std::string_view program, std::string_view usage) {
    switch (request) {
        case Request::Help:
            return std::string(usage);
        case Request::Version:
            return versionText(program);
        case Request::Run:
            break;
    }
    return {};
}

std::optional<int> answerTool(const std::vector<std::string>& arguments, std::string_view program,
                              std::string_view usage) {
    const Request request = toolRequest(arguments);
    if (request == Request::Run) return std::nullopt;
    const std::string text = answer(request, program, usage);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The exit status is 1 when flushing standard output fails, else 0.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace orvo::command_line
