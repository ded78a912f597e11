#include "link/frames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orvo::link {
namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);
// A 16-bit lane takes two codes (at most 510) per word: 128 words fill it to 65,280.
constexpr std::size_t kWordsPerLaneSum = 128;

// The byte pairs of a word added into four 16-bit lanes.
std::uint64_t pairLanes(const char* bytes) {
    constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
    std::uint64_t word;
    std::memcpy(&word, bytes, kWord);
    return (word & kLowBytes) + ((word >> 8) & kLowBytes);
}

// The sum of the four 16-bit lanes.
std::uint64_t laneTotal(std::uint64_t lanes) {
    constexpr std::uint64_t kLowLanes = 0x0000FFFF0000FFFFu;
    const std::uint64_t halves = (lanes & kLowLanes) + ((lanes >> 16) & kLowLanes);
    return (halves & 0xFFFFFFFFu) + (halves >> 32);
}

// The sum of the character codes; nullopt when it leaves the signed 32-bit range. Whole
// words are added lane by lane and the lanes summed once per block, a loop that the
// compiler can also spread over vector registers.
std::optional<std::int32_t> codeSum(std::string_view text) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    const std::size_t wholeWords = text.size() - text.size() % kWord;
    while (i < wholeWords) {
        const std::size_t blockEnd = std::min(wholeWords, i + kWordsPerLaneSum * kWord);
        std::uint64_t lanes = 0;
        for (; i < blockEnd; i += kWord) lanes += pairLanes(text.data() + i);
        sum += laneTotal(lanes);
    }
    for (; i < text.size(); ++i) sum += static_cast<unsigned char>(text[i]);
    if (sum > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(sum);
}

// The check value written into four characters; the reception step compares them in
// place. False when the sum leaves the signed 32-bit range.
bool checkDigits(std::string_view text, std::array<char, kCheckValueLength>& digits) {
    const auto sum = codeSum(text);
    if (!sum) return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto value = static_cast<std::uint32_t>(*sum);
    // Four digits at least; of a longer number, the four most significant.
    const int count = std::max(4, (static_cast<int>(std::bit_width(value)) + 3) / 4);
    const std::uint32_t first = value >> (4 * (count - 4));
    digits = {kHex[(first >> 12) & 0xF], kHex[(first >> 8) & 0xF], kHex[(first >> 4) & 0xF],
              kHex[first & 0xF]};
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
