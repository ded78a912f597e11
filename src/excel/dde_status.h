#pragma once
// The words of the Excel link status shown in AFF_DDE_STATUS.

#include <string>

namespace orvo::excel::status {

inline constexpr const char* kUnset = "-----";
inline constexpr const char* kEdited = "---";
inline constexpr const char* kConnect = "CONNECT";
inline constexpr const char* kPathError = "Path Error";
inline constexpr const char* kFileNameError = "File Name Error";
inline constexpr const char* kSheetNameError = "Sheet Name Error";
inline constexpr const char* kSheetOrFileNameError = "Sheet or File Name Error";
// The sheet is there but cannot take calls now (a dialog, a cell being edited), or has
// answered nothing for the time limit: nothing about the target is wrong.
inline constexpr const char* kExcelBusy = "Excel busy";
inline constexpr const char* kExcelNotAnswering = "Excel not answering";

// True for the words that say the sheet is there but slow or busy.
inline bool sheetIsThere(const std::string& word) {
    return word == kConnect || word == kExcelBusy || word == kExcelNotAnswering;
}

}  // namespace orvo::excel::status
