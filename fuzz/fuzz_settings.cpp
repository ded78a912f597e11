// The settings reader on any file. Rules: after the row limits are checked the rows lie
// within the sheet, and settings saved and read again by a new copy are saved unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "config_world.h"

using orvo::fuzz::ConfigWorld;
using orvo::fuzz::kSettingsPath;

namespace {

// A copy that reads `file` at start-up and then saves its settings; returns what it saved.
std::string loadAndSave(const std::string& file) {
    ConfigWorld world;
    world.fake.files.addFile(kSettingsPath, file);
    world.settings.LOAD_CFG();
    world.excel.CHECK_ROW_LIMITS();
    if (!world.rowsInRange()) std::abort();
    world.excel.NEXT_ROW();
    world.settings.save();
    return world.fake.files.content(kSettingsPath).value_or("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string saved = loadAndSave(std::string(reinterpret_cast<const char*>(data), size));
    if (loadAndSave(saved) != saved) std::abort();
    return 0;
}
