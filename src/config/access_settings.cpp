/*
 * Turns the text of an instance's access file into AccessSettings, starting from the built-in
 * values and overriding one field for each recognised "key=value" line. readAccessSettings reads
 * the file through platform::Files and keeps the built-in values when no text comes back. The
 * helpers check hashes, comma lists and bounded whole numbers, so a rejected value leaves the
 * earlier one in place.
 */
#include "config/access_settings.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "config/text_lines.h"
#include "core/text.h"

namespace orvo::config {
namespace {

// A hash in lower-case hex, or nothing when the value is not 64 hex digits.
std::optional<std::string> sha256Value(std::string_view value) {
    // A value of the wrong length is refused at once. Upper-case hex digits are lowered, so upper-
    // and lower-case spellings of a hash compare equal.
    if (value.size() != 64) return std::nullopt;
    std::string hex;
    for (char c : value) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
        hex.push_back(c);
    }
    return hex;
}

// The non-empty items of a list separated by ",", without their blanks.
std::vector<std::string> listItems(std::string_view value) {
    std::vector<std::string> items;
    // The loop also runs when start equals the size, so the text after the last comma is handled.
    // For example, "a, ,b," gives {"a","b"}, and an empty value gives no items.
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        if (std::string item = trimSpaces(value.substr(start, comma - start)); !item.empty())
            items.push_back(std::move(item));
        start = comma + 1;
    }
    return items;
}

// A whole number from 1 to `most`, in decimal digits, or nothing.
std::optional<long> wholeValue(std::string_view value, long most, long least = 1) {
    // Refusing more digits than `most` has keeps std::stol within range. For 86400 at most five
    // digits pass, so "000001" is refused although it is 1.
    if (value.empty() || value.size() > std::to_string(most).size() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long number = std::stol(std::string(value));
    // `least` is 1 by default, so "0" passes only where the caller lowers it.
    if (number < least || number > most) return std::nullopt;
    return number;
}

// Whole seconds from 1 to a day, or nothing.
std::optional<std::chrono::seconds> secondsValue(std::string_view value) {
    constexpr long kDay = 24 * 3600;
    const std::optional<long> seconds = wholeValue(value, kDay);
    if (!seconds) return std::nullopt;
    return std::chrono::seconds(*seconds);
}

}  // namespace

AccessSettings parseAccessSettings(std::string_view text) {
    AccessSettings settings;
    // Lines apply in order, so a key given twice keeps its last accepted value.
    for (const std::string& line : splitLines(text)) {
        const std::string content = trimSpaces(line);
        if (content.empty() || content.front() == '#' || content.front() == ';') continue;
        // Only the first "=" splits, so a value may itself contain "=".
        const auto equals = content.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trimSpaces(std::string_view(content).substr(0, equals));
        const std::string value = trimSpaces(std::string_view(content).substr(equals + 1));
        if (key == "default_password") {
            if (!value.empty()) settings.defaultPassword = value;
        } else if (key == "master_password_sha256") {
            if (auto hash = sha256Value(value)) settings.masterPasswordSha256 = *hash;
        } else if (key == "end_word_sha256") {
            if (auto hash = sha256Value(value)) settings.endWordSha256 = *hash;
        } else if (key == "listen_address") {
            // The address is taken as written; nothing here checks it.
            settings.listenRules.address = value;
        } else if (key == "allowed_peers") {
            settings.listenRules.allowedPeers = listItems(value);
        } else if (key == "macro_answer_limit") {
            if (auto limit = secondsValue(value)) settings.ddeTimeLimits.macro = *limit;
        } else if (key == "dde_transactions") {
            // Any other word leaves the earlier choice.
            if (value == "asynchronous") settings.ddeTransactions = DdeTransactions::Asynchronous;
            if (value == "synchronous") settings.ddeTransactions = DdeTransactions::Synchronous;
        } else if (key == "journal_limit_mib") {
            // 1 << 20 MiB is the largest limit; shifting by 20 turns MiB into bytes, e.g. 256
            // gives 268435456.
            constexpr long kMostMib = 1L << 20;
            if (auto mib = wholeValue(value, kMostMib))
                settings.journalLimitBytes = static_cast<std::uint64_t>(*mib) << 20;
        } else if (key == "journal_free_floor_mib") {
            constexpr long kMostMib = 1L << 20;
            // A least of 0 lets "0" keep no floor at all.
            if (auto mib = wholeValue(value, kMostMib, 0))
                settings.journalSpaceFloorBytes = static_cast<std::uint64_t>(*mib) << 20;
        }
    }
    return settings;
}

AccessSettings readAccessSettings(const platform::Files& files, const std::string& configFolder) {
    const auto text = files.readFile(configFolder + "\\" + kAccessFileName);
    return text ? parseAccessSettings(*text) : AccessSettings{};
}

}  // namespace orvo::config
