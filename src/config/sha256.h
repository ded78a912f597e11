#pragma once
// SHA-256, used to keep the master password and the end word out of the clear.

#include <string>
#include <string_view>

namespace orvo::config {

// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view data);

}  // namespace orvo::config
