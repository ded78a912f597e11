#pragma once
// The two frames on the host link. Record frames come from the host: record text, a
// 4-character check value and the terminator tag. Command frames go to the host: the
// command prefix followed directly by the command text. Pure functions over bytes.

#include <optional>
#include <string>
#include <string_view>

namespace orvo::link {

// Ends every record frame.
inline constexpr std::string_view TERMINATOR_TAG = "{PAQ_PalisadeHost}";

// Opens every command frame; also deleted from everything the host sends.
inline constexpr char kCommandPrefixCodes[] = {
    static_cast<char>(221), static_cast<char>(254), 'O', 'R', 'V', 'O', 'P', static_cast<char>(1),
    static_cast<char>(254), static_cast<char>(222)};
inline constexpr std::string_view COMMAND_PREFIX{kCommandPrefixCodes, sizeof kCommandPrefixCodes};

// Length of the check value at the end of a record.
inline constexpr std::size_t kCheckValueLength = 4;

// The first four upper-case hexadecimal digits of the code sum, padded on the left with
// "0" to four digits. nullopt when the sum leaves the signed 32-bit range.
std::optional<std::string> CHECK_VALUE(std::string_view text);

// True when `record` is at least 5 characters and ends with the check value of the
// characters before its last four (exact, case-sensitive).
bool recordPassesCheck(std::string_view record);

// `COMMAND_PREFIX` followed by the command text.
std::string commandFrame(std::string_view command);

// The record text, its check value and the terminator. A text too long to have a check
// value gets "0000", which no receiver accepts.
std::string recordFrame(std::string_view text);

}  // namespace orvo::link
