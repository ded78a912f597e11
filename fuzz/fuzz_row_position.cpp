// The row position reader on any file. Rules: the row read is the file's first line, and
// the file written back holds that row alone, so a restart goes on at the same row.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "config_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvo::fuzz::ConfigWorld world;
    const std::string path = world.rows.fileName();
    world.fake.files.addFile(path, std::string(reinterpret_cast<const char*>(data), size));
    world.rows.read();
    const std::string row = world.form.INP_CUR_ROW.text();
    if (row.find_first_of("\r\n") != std::string::npos) std::abort();
    // A row read from the file is written back whenever it changed the field.
    if (const auto written = world.fake.files.content(path);
        written && row != "1" && *written != row + "\r\n") {
        std::abort();
    }
    world.excel.NEXT_ROW();
    if (!world.rowsInRange()) std::abort();
    return 0;
}
