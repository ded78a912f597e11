#pragma once
// The command line of the spreadsheet stand-in.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet.h"

namespace orvo::standin {

struct Options {
    std::string application = "Excel";
    std::vector<std::filesystem::path> workbooks;  // local paths
    std::vector<std::string> sheets;
    std::filesystem::path dump;
    bool replace = false;
    SpreadsheetSettings spreadsheet;
};

inline constexpr const char* kUsage =
    "Usage: orvo-excel-standin --open PATH [--open PATH ...] [options]\n"
    "Plays the spreadsheet program \"Excel\" for DDE on the D-Bus session bus.\n"
    "  --open PATH        workbook to serve: a Windows path (C:\\Data\\Book.xlsx, drives under\n"
    "                     $ORVO_DRIVE_ROOT) or a local path; written as .xlsx\n"
    "  --sheet NAME       sheet of every workbook (repeatable; default Sheet1)\n"
    "  --language NAME    cell notation: english (R/C, default), french (L/C),\n"
    "                     deutch (R/K) or german (Z/S)\n"
    "  --macro NAME       macro that [RUN(\"NAME\")] runs (repeatable)\n"
    "  --any-macro        every macro name runs\n"
    "  --dump FILE        tab-separated dump of the only sheet (default: beside the\n"
    "                     workbook, <workbook>.<sheet>.tsv)\n"
    "  --replace          overwrite an existing workbook not written by this program\n"
    "  --application NAME DDE application name (default Excel)\n"
    "  --verbose          report every poke, and every call answered busy, on standard\n"
    "                     output\n"
    "Playing a program that does not answer (each change is told as PLAY ... on\n"
    "standard output):\n"
    "  kill -USR1 PID     busy on / off: every call answers org.orvo.dde.Error.Busy\n"
    "  kill -USR2 PID     absent on / off: leaves its bus name / takes it again\n"
    "  kill -STOP PID     hung: no call is answered until kill -CONT PID\n"
    "  --help, --version\n";

// The options of `arguments` (the program's name left out); nullopt with `error` set
// when they are wrong.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error);

// The local path for a --open value: Windows paths go through the drive mapping.
std::filesystem::path workbookPath(const std::string& argument);

}  // namespace orvo::standin
