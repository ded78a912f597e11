// The instance name parser on any command line. Rules: a name taken can never turn the
// configuration folder into another path, is neither blank nor longer than its bus name
// and folder name allow, and a command line without "/#" names none.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/windows1252.h"
#include "shell/instance_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view commandLine(reinterpret_cast<const char*>(data), size);
    const orvo::shell::InstanceName instance = orvo::shell::instanceNameFrom(commandLine);
    const bool named = commandLine.find("/#") != std::string_view::npos;
    if (!named && (instance.error || !instance.suffix.empty())) std::abort();
    if (instance.error) {
        if (!instance.suffix.empty() || instance.error->empty()) std::abort();
        return 0;
    }
    if (named != !instance.suffix.empty()) std::abort();
    if (!named) return 0;
    if (instance.suffix.front() != '_') std::abort();
    const std::string_view name = std::string_view(instance.suffix).substr(1);
    if (name.empty() || name == "." || name == ".." || name.starts_with(' ') ||
        name.ends_with(' ') ||
        orvo::utf8FromWindows1252(name).size() > orvo::shell::kMaxInstanceNameBytes)
        std::abort();
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            std::abort();
        }
    }
    return 0;
}
