#pragma once
// LibreOffice's named pipe, a local socket at a name anyone can predict in a folder every
// user writes to. Another user can put a link or a socket of their own there, to be sent
// the records and to answer as the office: the bridge connects only to a socket of its
// own user, never through a link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::calc_bridge {

// Where LibreOffice's runtime puts the pipe `name` of this user: OSL_PIPE_<uid>_<name> in
// /tmp, or in /var/tmp where /tmp cannot be written. nullopt for a name that would lead
// elsewhere (empty, or with a "/").
std::optional<std::filesystem::path> officePipePath(std::string_view name);

struct PipeCheck {
    enum class Verdict { Own, Missing, Refused } verdict;
    std::string why;  // for Missing and Refused: what was found
};

// What is at `path`, looked at without following a link: the user's own socket, nothing,
// or anything else (a link, another user's socket, a file), refused.
PipeCheck checkOfficePipe(const std::filesystem::path& path);

}  // namespace orvo::calc_bridge
