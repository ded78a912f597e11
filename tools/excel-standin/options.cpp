#include "options.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <set>

#include "core/text.h"
#include "platform/linux/drive_mapping.h"

namespace orvo::standin {

namespace fs = std::filesystem;

namespace {

// Excel's rule for sheet names.
bool validSheetName(const std::string& name) {
    // Counted in QString (UTF-16) units, not bytes, so a name of 31 accented letters fits though
    // its UTF-8 text is longer.
    const int characters = static_cast<int>(QString::fromStdString(name).size());
    return characters >= 1 && characters <= 31 &&
           name.find_first_of("[]:*?/\\") == std::string::npos && name.front() != '\'' &&
           name.back() != '\'';
}

bool isWindowsPath(const std::string& path) {
    // "C:..." counts as a drive path, and any backslash also marks a Windows path, so
    // "data\\book.xlsx" goes through the mapping.
    const bool drive =
        path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    return drive || path.find('\\') != std::string::npos;
}

}  // namespace

fs::path workbookPath(const std::string& argument) {
    if (!isWindowsPath(argument)) return fs::absolute(argument);
    // Windows paths are 8-bit texts; the command line is UTF-8.
    const std::string text = QString::fromStdString(argument).toLatin1().toStdString();
    // A text that names no file stays as given, and opening it fails.
    return fs::absolute(platform::linux::mapWindowsPath(text).value_or(fs::path(argument)));
}

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::optional<std::string> value;
        if (const std::size_t equals = option.find('='); equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        // Called only once the option is known to need a value; when it fails it sets error
        // itself.
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < arguments.size()) return arguments[++i];
            error = option + " needs a value";
            return std::nullopt;
        };
        // Flags are matched before the value check, so "--replace=yes" is refused instead of being
        // taken as a plain --replace.
        bool* flag = option == "--any-macro" ? &options.spreadsheet.anyMacro
                     : option == "--replace" ? &options.replace
                     : option == "--verbose" ? &options.spreadsheet.verbose
                                             : nullptr;
        if (flag) {
            if (value) {
                error = option + " takes no value";
                return std::nullopt;
            }
            *flag = true;
            continue;
        }
        if (option != "--open" && option != "--sheet" && option != "--language" &&
            option != "--macro" && option != "--dump" && option != "--application") {
            error = "unknown option " + option;
            return std::nullopt;
        }
        const std::optional<std::string> argument = takeValue();
        if (!argument) return std::nullopt;
        if (option == "--open") {
            options.workbooks.push_back(workbookPath(*argument));
        } else if (option == "--sheet") {
            options.sheets.push_back(*argument);
        } else if (option == "--macro") {
            options.spreadsheet.macros.push_back(*argument);
        } else if (option == "--dump") {
            options.dump = fs::absolute(*argument);
        } else if (option == "--application") {
            options.application = *argument;
        } else if (const auto notation = spreadsheet_dde::notationOf(*argument)) {
            options.spreadsheet.notation = *notation;
        } else {
            error = "unknown language " + *argument + " (english, french, deutch or german)";
            return std::nullopt;
        }
    }

    // The default sheet is added before the checks, so it is checked like a given one.
    if (options.sheets.empty()) options.sheets.push_back("Sheet1");
    if (options.workbooks.empty()) {
        error = "no workbook: give --open PATH";
    } else if (options.application.empty()) {
        error = "the application name is empty";
    } else if (const auto bad =
                   std::find_if_not(options.sheets.begin(), options.sheets.end(), validSheetName);
               bad != options.sheets.end()) {
        error = "invalid sheet name \"" + *bad + "\"";
    } else if (std::set<fs::path>(options.workbooks.begin(), options.workbooks.end()).size() <
               options.workbooks.size()) {
        error = "a workbook is opened twice";
    } else if (!options.dump.empty() &&
               (options.workbooks.size() > 1 || options.sheets.size() > 1)) {
        error = "--dump needs exactly one workbook with one sheet";
    } else {
        // With sheets "Data" and "data", the pair (0, 1) matches and the error names the second,
        // "data"; the outer loop stops once an error is set.
        for (std::size_t i = 0; i < options.sheets.size() && error.empty(); ++i) {
            for (std::size_t j = i + 1; j < options.sheets.size(); ++j) {
                if (equalsNoCase(options.sheets[i], options.sheets[j]))
                    error = "sheet " + options.sheets[j] + " given twice";
            }
        }
    }
    if (!error.empty()) return std::nullopt;
    return options;
}

}  // namespace orvo::standin
