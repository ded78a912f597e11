#include "platform/linux/bus_names.h"

#include "core/text.h"

namespace orvo::platform::linux {

namespace {
constexpr std::string_view kPrefix = "org.orvo.dde.";

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

std::string busNameFor(std::string_view application) {
    std::string name(kPrefix);
    // A bus name element may neither be empty nor start with a digit.
    if (application.empty() || (application.front() >= '0' && application.front() <= '9'))
        name += '_';
    for (char c : application) name += isNameChar(c) ? c : '_';
    return name;
}

bool servesApplication(std::string_view busName, std::string_view application) {
    return equalsNoCase(busName, busNameFor(application));
}

}  // namespace orvo::platform::linux
