#pragma once
// The D-Bus names under which a DDE application is served.

#include <string>
#include <string_view>

namespace orvo::platform::linux {

// "org.orvo.dde." followed by the application name with every character outside
// [A-Za-z0-9_] turned into "_", and a "_" in front of a leading digit:
// "Excel" -> "org.orvo.dde.Excel", "orvo-dde-excel" -> "org.orvo.dde.orvo_dde_excel".
std::string busNameFor(std::string_view application);

// True when `busName` serves `application` with the case of letters ignored, as DDE
// compares application names ("org.orvo.dde.EXCEL" serves "excel").
bool servesApplication(std::string_view busName, std::string_view application);

}  // namespace orvo::platform::linux
