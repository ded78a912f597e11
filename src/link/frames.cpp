#include "link/frames.h"

#include <array>
#include <cstdint>
#include <limits>

namespace orvo::link {
namespace {

// The sum of the character codes; nullopt when it leaves the signed 32-bit range.
std::optional<std::int32_t> codeSum(std::string_view text) {
    std::uint64_t sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(c);
    if (sum > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(sum);
}

// The check value written into four characters; the hot path of the reception step
// compares them in place.
bool checkDigits(std::string_view text, std::array<char, kCheckValueLength>& digits) {
    const auto sum = codeSum(text);
    if (!sum) return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto value = static_cast<std::uint32_t>(*sum);
    // The digits of the sum, most significant first, at least four of them.
    std::array<char, 8> all{};
    std::size_t count = 0;
    do {
        all[count++] = kHex[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count < kCheckValueLength) all[count++] = '0';
    for (std::size_t i = 0; i < kCheckValueLength; ++i) digits[i] = all[count - 1 - i];
    return true;
}

}  // namespace

std::optional<std::string> CHECK_VALUE(std::string_view text) {
    std::array<char, kCheckValueLength> digits{};
    if (!checkDigits(text, digits)) return std::nullopt;
    return std::string(digits.data(), digits.size());
}

bool recordPassesCheck(std::string_view record) {
    if (record.size() <= kCheckValueLength) return false;
    const std::size_t textLength = record.size() - kCheckValueLength;
    std::array<char, kCheckValueLength> digits{};
    return checkDigits(record.substr(0, textLength), digits) &&
           record.substr(textLength) == std::string_view(digits.data(), digits.size());
}

std::string commandFrame(std::string_view command) {
    std::string frame;
    frame.reserve(COMMAND_PREFIX.size() + command.size());
    frame.append(COMMAND_PREFIX).append(command);
    return frame;
}

std::string recordFrame(std::string_view text) {
    std::string frame;
    frame.reserve(text.size() + kCheckValueLength + TERMINATOR_TAG.size());
    frame.append(text).append(CHECK_VALUE(text).value_or("0000")).append(TERMINATOR_TAG);
    return frame;
}

}  // namespace orvo::link
