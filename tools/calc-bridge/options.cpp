/*
 * Turns the bridge's arguments into Options, starting from the defaults; when an option is given
 * again, the later value wins.
 */
#include "options.h"

namespace orvo::calc_bridge {

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::optional<std::string> value;
        // Both --connect=VALUE and --connect VALUE are taken; with '=' the value is all that
        // follows the first '=', further '=' signs included.
        if (const std::size_t equals = option.find('='); equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        if (option != "--connect" && option != "--language") {
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
        // Without '=', the next argument is the value whatever it looks like, so "--connect
        // --language" makes "--language" the connection.
        if (!value && i + 1 < arguments.size()) value = arguments[++i];
        // An empty value, as in "--language=", is refused like a missing one.
        if (!value || value->empty()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        if (option == "--connect") {
            options.connection = *value;
        } else if (const auto notation = spreadsheet_dde::notationOf(*value)) {
            options.notation = *notation;
        } else {
            error = "unknown language " + *value + " (english, french, deutch or german)";
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace orvo::calc_bridge
