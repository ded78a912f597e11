// The access.cfg reader on any file. Rules: every value taken is one the program can use
// (a non-empty password on one line, hashes of 64 lower-case hex digits, addresses and
// peers without blanks around them, peers without ","), and the settings written back as
// a file read as the same settings.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/access_settings.h"

using orvo::config::AccessSettings;
using orvo::config::parseAccessSettings;

namespace {

bool isTrimmedLine(std::string_view value) {
    return !value.empty() && value.front() != ' ' && value.back() != ' ' &&
           value.find_first_of("\r\n") == std::string_view::npos;
}

bool isHash(std::string_view value) {
    return value.size() == 64 &&
           value.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void checkUsable(const AccessSettings& settings) {
    if (!isTrimmedLine(settings.defaultPassword)) std::abort();
    if (!isHash(settings.masterPasswordSha256) || !isHash(settings.endWordSha256)) std::abort();
    const auto& rules = settings.listenRules;
    if (!rules.address.empty() && !isTrimmedLine(rules.address)) std::abort();
    for (const std::string& peer : rules.allowedPeers) {
        if (!isTrimmedLine(peer) || peer.find(',') != std::string::npos) std::abort();
    }
}

std::string fileOf(const AccessSettings& settings) {
    std::string file = "default_password=" + settings.defaultPassword + "\r\n" +
                       "master_password_sha256=" + settings.masterPasswordSha256 + "\r\n" +
                       "end_word_sha256=" + settings.endWordSha256 + "\r\n" +
                       "listen_address=" + settings.listenRules.address + "\r\n" + "allowed_peers=";
    for (const std::string& peer : settings.listenRules.allowedPeers) file += peer + ",";
    return file + "\r\n";
}

bool same(const AccessSettings& a, const AccessSettings& b) {
    return a.defaultPassword == b.defaultPassword &&
           a.masterPasswordSha256 == b.masterPasswordSha256 && a.endWordSha256 == b.endWordSha256 &&
           a.listenRules.address == b.listenRules.address &&
           a.listenRules.allowedPeers == b.listenRules.allowedPeers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AccessSettings settings =
        parseAccessSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    checkUsable(settings);
    if (!same(parseAccessSettings(fileOf(settings)), settings)) std::abort();
    return 0;
}
