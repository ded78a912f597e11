#pragma once
// The command line of the LibreOffice bridge.

#include <optional>
#include <string>
#include <vector>

#include "libreoffice_calc.h"
#include "spreadsheet_dde.h"

namespace orvo::calc_bridge {

struct Options {
    std::string connection = kDefaultConnection;
    spreadsheet_dde::Notation notation{'R', 'C'};
};

inline constexpr const char* kUsage =
    "Usage: orvo-calc-bridge [--connect CONNECTION] [--language NAME]\n"
    "Plays the spreadsheet program \"Excel\" for DDE on the D-Bus session bus and carries\n"
    "every request into a running LibreOffice Calc.\n"
    "  --connect CONNECTION  where LibreOffice listens, as soffice --accept names it\n"
    "                        (default pipe,name=orvo_calc;urp;)\n"
    "  --language NAME       cell notation of the range items: english (R/C, default),\n"
    "                        french (L/C), deutch (R/K) or german (Z/S)\n"
    "  --help, --version\n";

// The options of `arguments` (the program's name left out); nullopt with `error` set
// when they are wrong.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error);

}  // namespace orvo::calc_bridge
