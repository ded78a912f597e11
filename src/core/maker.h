#pragma once
// The maker's addresses, shown in the help texts, the support mail link and the
// bad-version report.

namespace orvo::maker {

inline constexpr const char* kSupportEmail = "support@orvo.example";
inline constexpr const char* kManualUrl =
    "https://www.orvo.example/manuals/Orvo_DDE_over_Ethernet.pdf";

}  // namespace orvo::maker
