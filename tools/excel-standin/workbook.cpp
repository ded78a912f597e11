/*
 * Keeps a workbook's cells in memory and writes them as an .xlsx file through libxlsxwriter, plus
 * one tab-separated dump per sheet. Each file goes to a temporary beside its target, is synced,
 * then renamed over the target. open reads back the dumps of a previous run and refuses to
 * overwrite a non-empty file it does not recognise as its own unless told to; it then creates the
 * missing folders and saves once. setCell only marks the workbook changed. save writes the xlsx
 * and then the dumps, and clears changed only when all writes succeeded.
 */
#include "workbook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/linux/drive_mapping.h"
#include "platform/linux/file_descriptor.h"
#include "spreadsheet_dde.h"

namespace orvo::standin {

namespace fs = std::filesystem;

namespace {

// A hidden file beside `target` to write before renaming it over the target.
fs::path temporaryBeside(const fs::path& target) {
    // The temporary lies in the target's own folder, so the later rename stays within one
    // filesystem. The pid keeps two processes from sharing a name, e.g. /d/Book.xlsx becomes
    // /d/.Book.xlsx.tmp1234.
    return target.parent_path() /
           ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()));
}

bool syncFile(const fs::path& path) {
    // Syncing the temporary before the rename makes the data reach the disk before the target name
    // points at it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Moves a fully written temporary file over `target`: readers see the old or the new file.
bool replaceWith(const fs::path& temporary, const fs::path& target, std::string& error) {
    std::error_code code;
    // A failed sync counts as an I/O error and skips the rename, so the target keeps its old
    // content.
    if (syncFile(temporary))
        fs::rename(temporary, target, code);
    else
        code = std::make_error_code(std::errc::io_error);
    if (!code) return true;
    // On failure the temporary is removed; the same code variable is reused, so a failed removal
    // adds nothing to the error.
    fs::remove(temporary, code);
    error = "cannot write " + target.string();
    return false;
}

// A new empty temporary file, readable by its owner alone, as the workbook and the dumps
// are: they hold the records. Whatever was left in its place (a link among them) is
// removed first, so the write never goes elsewhere. -1 when it cannot be made.
int freshTemporary(const fs::path& temporary) {
    ::unlink(temporary.c_str());
    // With O_EXCL and O_NOFOLLOW the open fails, rather than following or reusing anything that
    // reappeared after the unlink. New files get mode 0600.
    return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool writeText(const fs::path& target, const std::string& content, std::string& error) {
    const fs::path temporary = temporaryBeside(target);
    const int fd = freshTemporary(temporary);
    bool written = fd >= 0 && platform::linux::writeAll(fd, content);
    // The result of close counts too, since a deferred write error can surface there; close still
    // runs whenever the file was opened.
    if (fd >= 0) written = ::close(fd) == 0 && written;
    // The partial temporary is removed, so a failed write leaves no stray file beside the target.
    if (!written) {
        ::unlink(temporary.c_str());
        error = "cannot write " + target.string();
        return false;
    }
    return replaceWith(temporary, target, error);
}

// The missing folders above the workbook, each its owner's alone.
void makeFolders(const fs::path& folder) {
    // Creates each prefix in turn: "a/b/c" tries a, then a/b, then a/b/c. Existing folders keep
    // their mode. Any error other than EEXIST stops silently, and the save that follows then
    // reports the failure.
    fs::path level;
    for (const fs::path& name : folder) {
        level /= name;
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// Rows come out in ascending order because rows is a std::map. Trailing empty cells are trimmed
// and rows with no text are left out, so cells {"a","","b",""} in row 3 give "3\ta\t\tb\n".
std::string dumpText(const Workbook::Sheet& sheet) {
    std::string text;
    for (const auto& [row, cells] : sheet.rows) {
        std::size_t used = cells.size();
        while (used > 0 && cells[used - 1].empty()) --used;
        if (used == 0) continue;
        text += std::to_string(row);
        for (std::size_t i = 0; i < used; ++i) text += '\t' + cells[i];
        text += '\n';
    }
    return text;
}

// Lines "row TAB cell TAB cell ...", as dumpText() writes them.
bool readDump(const fs::path& dump, Workbook::Sheet& sheet) {
    std::ifstream in(dump, std::ios::binary);
    // A missing or unreadable dump returns false, which open counts as not ours. An empty but
    // readable dump returns true.
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        if (!std::getline(fields, field, '\t')) continue;
        int row = 0;
        const auto [end, problem] = std::from_chars(field.data(), field.data() + field.size(), row);
        // Lines whose first field is not a whole positive number are skipped. A later line for the
        // same row replaces an earlier one.
        if (problem != std::errc() || end != field.data() + field.size() || row < 1) continue;
        std::vector<std::string> cells;
        while (std::getline(fields, field, '\t')) cells.push_back(field);
        sheet.rows[row] = std::move(cells);
    }
    return true;
}

}  // namespace

Workbook::Workbook(fs::path path, const std::vector<std::string>& sheetNames, const fs::path& dump)
    : path_(std::move(path)) {
    for (const std::string& name : sheetNames) {
        // Without an explicit dump, each sheet gets its own file, e.g. /d/Book.xlsx with sheet
        // Data gives /d/Book.xlsx.Data.tsv. With one, every sheet is given that same path.
        const fs::path sheetDump =
            dump.empty() ? path_.parent_path() / (path_.filename().string() + "." + name + ".tsv")
                         : dump;
        sheets_.push_back({name, sheetDump, {}});
    }
}

bool Workbook::open(bool replace, std::string& error) {
    bool ours = false;
    // readDump stands first in the ||, so every sheet's dump is read even after an earlier one
    // succeeded. Any readable dump marks the workbook as ours.
    for (Sheet& sheet : sheets_) ours = readDump(sheet.dump, sheet) || ours;
    std::error_code code;
    // An empty regular file counts as free, so a placeholder created beforehand may be overwritten
    // without replace.
    const bool occupied = fs::exists(path_, code) &&
                          !(fs::is_regular_file(path_, code) && fs::file_size(path_, code) == 0);
    if (occupied && !ours && !replace) {
        error = path_.string() +
                " exists and was not written by this program (--replace overwrites it)";
        return false;
    }
    makeFolders(path_.parent_path());
    // Marking the workbook changed makes the first save write the files even when no cells were
    // loaded.
    changed_ = true;
    return save(error);
}

void Workbook::setCell(Sheet& sheet, int row, int column, std::string text) {
    std::vector<std::string>& cells = sheet.rows[row];
    // Rows and columns count from 1, and column must be at least 1. Writing row 2, column 4 of a
    // new row creates the row with four cells, three left empty, and sets the one at index 3.
    if (cells.size() < static_cast<std::size_t>(column))
        cells.resize(static_cast<std::size_t>(column));
    cells[static_cast<std::size_t>(column - 1)] = std::move(text);
    changed_ = true;
}

bool Workbook::save(std::string& error) {
    // The xlsx is written first. If a dump then fails, the xlsx already holds the new cells, but
    // changed_ stays true so the next save rewrites everything.
    if (!writeXlsx(error)) return false;
    for (const Sheet& sheet : sheets_) {
        if (!writeText(sheet.dump, dumpText(sheet), error)) return false;
    }
    changed_ = false;
    return true;
}

bool Workbook::writeXlsx(std::string& error) const {
    const fs::path temporary = temporaryBeside(path_);
    // The library writes into the file made here, which keeps its mode.
    const int fd = freshTemporary(temporary);
    if (fd < 0) {
        error = "cannot create " + temporary.string();
        return false;
    }
    ::close(fd);
    lxw_workbook* book = workbook_new(temporary.c_str());
    if (!book) {
        ::unlink(temporary.c_str());
        error = "cannot create " + temporary.string();
        return false;
    }
    for (const Sheet& sheet : sheets_) {
        lxw_worksheet* page = workbook_add_worksheet(book, sheet.name.c_str());
        if (!page) continue;  // names are checked when the options are read
        for (const auto& [row, cells] : sheet.rows) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                // Row keys count from 1 while the library counts from 0; cell indexes already
                // start at 0.
                const auto r = static_cast<lxw_row_t>(row - 1);
                const auto c = static_cast<lxw_col_t>(i);
                double number = 0;
                // Text that numberIn reads as a number becomes a number cell. Other non-empty text
                // is passed through localSpelling and written as a string, and empty cells are not
                // written at all.
                if (spreadsheet_dde::numberIn(cells[i], number)) {
                    worksheet_write_number(page, r, c, number, nullptr);
                } else if (!cells[i].empty()) {
                    worksheet_write_string(
                        page, r, c, platform::linux::localSpelling(cells[i]).c_str(), nullptr);
                }
            }
        }
    }
    // workbook_close writes the file and frees book. On failure the temporary is removed and the
    // library's error text joins the message.
    if (const lxw_error result = workbook_close(book); result != LXW_NO_ERROR) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = "cannot write " + path_.string() + ": " + lxw_strerror(result);
        return false;
    }
    return replaceWith(temporary, path_, error);
}

}  // namespace orvo::standin
