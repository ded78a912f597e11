/*
 * Opens a UrlLink's URL when its label is pressed, and moves the link's three values into and out
 * of a PropertyBag that ignores case. press lets BeforeOpen handlers change or cancel the URL
 * before the platform shell opens it. readLink uses stored and truthValue to read the values.
 * writeLink leaves out each value equal to what initialiseLink sets, so reading its output back
 * gives the same link.
 */
#include "shell/url_link.h"

#include <charconv>
#include <optional>

#include "core/text.h"

namespace orvo::shell {
namespace {

void press(UrlLink& link, int button, const platform::Platform& platform) {
    // The button is a bit mask and only the left bit is tested, so a press that includes the left
    // button still opens the link.
    if ((button & kLeftButton) == 0) {
        platform.window.setMousePointer(platform::MousePointer::Default);
        return;
    }
    // Handlers get this copy by reference, so a handler may rewrite it; the rewritten text is what
    // gets opened and what the error box quotes, and the link's own URL stays as it was.
    std::string url = link.url();
    bool cancel = false;
    link.onBeforeOpen.emit(url, cancel);
    if (cancel) return;
    platform.window.setMousePointer(platform::MousePointer::Hourglass);
    // open returns a value only when it fails; the hourglass is reset at the end either way.
    if (const auto error = platform.shell.open(url)) {
        // No title of its own: the box carries the program's title.
        platform.window.messageBox("Unable to load '" + url + "' : " + error->description +
                                       " (Error " + std::to_string(error->number) + ")",
                                   "", platform::MessageButtons::Ok, platform::MessageIcon::None);
    }
    platform.window.setMousePointer(platform::MousePointer::Default);
}

// "True" or "False" in any case, or a number (0 is false, any other is true), with outer
// spaces allowed; nullopt for anything else.
std::optional<bool> truthValue(std::string_view text) {
    // Examples: " 2 " trims to "2" and gives true, "0.0" gives false, and "yes" stops the parse
    // and gives nullopt.
    const std::string trimmed = trimSpaces(text);
    if (equalsNoCase(trimmed, "True")) return true;
    if (equalsNoCase(trimmed, "False")) return false;
    // from_chars ignores the C locale and takes no leading "+".
    const char* first = trimmed.data() + (trimmed.starts_with('+') ? 1 : 0);
    const char* last = trimmed.data() + trimmed.size();
    double number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // A partial parse such as "1x" leaves end short of last and counts as no truth value.
    if (error != std::errc() || end != last) return std::nullopt;
    return number != 0.0;
}

// A missing name gives an empty string, which is also the default that writeLink leaves out.
std::string stored(const PropertyBag& layout, std::string_view name) {
    const auto it = layout.find(name);
    return it == layout.end() ? std::string() : it->second;
}

}  // namespace

// Both sides are compared upper-cased, so a layout saved with the key "url" is still found by
// find("URL").
bool NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return toUpper(a) < toUpper(b);
}

void connectPress(UrlLink& link, const platform::Platform& platform) {
    // The lambda keeps its own copy of platform but holds link by reference, so the link must
    // outlive the connection.
    link.onMouseDown.connect(
        [&link, platform](int button, int, float, float) { press(link, button, platform); });
}

void initialiseLink(UrlLink& link) {
    link.setText("");
    link.storeUrl("");
    link.setShowToolTip(false);
}

bool readLink(UrlLink& link, const PropertyBag& layout) {
    link.setText(stored(layout, "Text"));
    link.storeUrl(stored(layout, "URL"));
    const auto entry = layout.find("ShowToolTip");
    // A missing ShowToolTip means false; only one that is present but cannot be read fails the
    // load.
    const std::optional<bool> show =
        entry == layout.end() ? std::optional<bool>(false) : truthValue(entry->second);
    if (!show) {
        // Text and URL were already set from the layout, so they are reset here too; a failed read
        // leaves a fresh link.
        initialiseLink(link);
        return false;
    }
    link.setShowToolTip(*show);
    return true;
}

PropertyBag writeLink(const UrlLink& link) {
    PropertyBag layout;
    if (!link.text().empty()) layout["Text"] = link.text();
    if (!link.url().empty()) layout["URL"] = link.url();
    if (link.showToolTip()) layout["ShowToolTip"] = "True";
    return layout;
}

}  // namespace orvo::shell
