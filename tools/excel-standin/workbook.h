#pragma once
// One workbook of the spreadsheet stand-in: its sheets and cells, saved as an .xlsx file
// and as one tab-separated dump per sheet that tests and people can read.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::standin {

class Workbook {
  public:
    struct Sheet {
        std::string name;  // UTF-8
        std::filesystem::path dump;
        std::map<int, std::vector<std::string>> rows;  // row number -> cells from column 1
    };

    // The dump of each sheet is <path>.<sheet>.tsv, or `dump` for a workbook of one sheet.
    Workbook(std::filesystem::path path, const std::vector<std::string>& sheetNames,
             const std::filesystem::path& dump = {});

    // Makes the workbook ready: the cells of a previous run come back from the dumps, the
    // folder is created, and the files are written. An existing file that is not one of
    // ours is kept unless `replace`. False with `error` set when it cannot be done.
    bool open(bool replace, std::string& error);

    const std::filesystem::path& path() const { return path_; }
    std::vector<Sheet>& sheets() { return sheets_; }
    const std::vector<Sheet>& sheets() const { return sheets_; }

    // Sets one cell (row and column from 1) to 8-bit text; marks the workbook changed.
    void setCell(Sheet& sheet, int row, int column, std::string text);
    bool changed() const { return changed_; }

    // Writes the .xlsx file and the dumps, each replaced atomically. False with `error`
    // set when a file could not be written; the workbook then stays changed.
    bool save(std::string& error);

  private:
    bool writeXlsx(std::string& error) const;

    std::filesystem::path path_;
    std::vector<Sheet> sheets_;
    bool changed_ = false;
};

}  // namespace orvo::standin
