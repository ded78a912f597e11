#pragma once
// --help and --version, answered the same way by every program.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/version.h"

namespace orvo::command_line {

enum class Request { Run, Help, Version };

// A tool's request: --help or --version anywhere among its arguments (the program's
// name left out), --help first when both are given.
Request toolRequest(const std::vector<std::string>& arguments);

// The plug-in's request: --help or --version only when one of them is the whole command
// line. Launchers may pass the plug-in more text, which start-up reads for the instance
// name and otherwise ignores.
Request pluginRequest(std::string_view commandLine);

// "<program> <version>" and a line break.
std::string versionText(std::string_view program);

// The text that answers `request`: the usage or the version; empty for Request::Run.
std::string answer(Request request, std::string_view program, std::string_view usage);

// For the tools: prints the answer to --help or --version on standard output and gives
// the exit status, or nullopt when the arguments ask the program to run.
std::optional<int> answerTool(const std::vector<std::string>& arguments, std::string_view program,
                              std::string_view usage);

}  // namespace orvo::command_line
