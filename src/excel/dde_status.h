#pragma once
// The words of the Excel link status shown in AFF_DDE_STATUS.

namespace orvo::excel::status {

inline constexpr const char* kUnset = "-----";
inline constexpr const char* kEdited = "---";
inline constexpr const char* kConnect = "CONNECT";
inline constexpr const char* kPathError = "Path Error";
inline constexpr const char* kFileNameError = "File Name Error";
inline constexpr const char* kSheetNameError = "Sheet Name Error";
inline constexpr const char* kSheetOrFileNameError = "Sheet or File Name Error";

}  // namespace orvo::excel::status
