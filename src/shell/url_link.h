#pragma once
// The behaviour of the hyperlink label UrlLink: the press that opens its URL, and its
// three values in the saved layout of the window.

#include <map>
#include <string>
#include <string_view>

#include "core/controls.h"
#include "platform/platform.h"

namespace orvo::shell {

// Orders names without regard to case (ASCII letters).
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The saved layout of one link: property name to its stored text. A value equal to its
// default is not stored.
using PropertyBag = std::map<std::string, std::string, NoCaseLess>;

// Connects the press of the link's label: a left-button press raises BeforeOpen with a
// copy of the URL and, unless cancelled, opens the copy; any other button only resets the
// mouse pointer.
void connectPress(UrlLink& link, const platform::Platform& platform);

// A new instance: empty text, empty URL, no tool tip.
void initialiseLink(UrlLink& link);
// Loads "Text", "URL" and "ShowToolTip". A "ShowToolTip" that is no truth value fails the
// read: the instance is initialised and false returned.
bool readLink(UrlLink& link, const PropertyBag& layout);
// The layout to save: "ShowToolTip" is stored as "True".
PropertyBag writeLink(const UrlLink& link);

}  // namespace orvo::shell
