/*
 * Drops a leading drive prefix, then checks each remaining byte against the forbidden set; one hit
 * rejects the whole path, and an empty path passes.
 */
#include "platform/windows_path.h"

namespace orvo::platform {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isForbidden(char c) {
    // The cast stops bytes of 128 and up from reading as negative where char is signed, so they
    // are not taken for control bytes.
    return static_cast<unsigned char>(c) < 32 ||
           std::string_view("<>\"|?*:").find(c) != std::string_view::npos;
}

}  // namespace

bool isValidWindowsPath(std::string_view path) {
    // "C:a:b" loses only "C:" here, so its second colon still fails in the loop below.
    if (path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0])) path.remove_prefix(2);
    for (const char c : path) {
        if (isForbidden(c)) return false;
    }
    return true;
}

}  // namespace orvo::platform
