#include "shell/help_actions.h"

#include "core/maker.h"
#include "shell/url_link.h"

namespace orvo::shell {
namespace {

// Characters of the caption that would otherwise end the subject or start an escape.
std::string escapedForMailQuery(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%') {
            out += "%25";
        } else if (c == '&') {
            out += "%26";
        } else if (c == '#') {
            out += "%23";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string supportLinkUrl(std::string_view caption) {
    return std::string("mailto:") + maker::kSupportEmail +
           "?subject=Request DDE Support :" + escapedForMailQuery(caption) +
           "&body=Your Question:    ";
}

HelpActions::HelpActions(F_MAIN& form, const platform::Platform& platform)
    : form_(form), platform_(platform) {
    connectPress(form_.URL_SUPPORT, platform_);
    connectPress(form_.LNK_MANUAL, platform_);
    form_.B_HLP.onClick.connect([this] { supportHelp(); });
    // A press with every argument 1 counts as a left-button press on the manual link.
    form_.PIC_MANUAL.onClick.connect([this] { form_.LNK_MANUAL.mouseDown(1, 1, 1, 1); });
    // The picture shows the link's pointing hand: its tag names the control whose pointer
    // icon the view takes as the picture's custom pointer.
    form_.PIC_MANUAL.onMouseMove.connect(
        [this](int, int, float, float) { form_.PIC_MANUAL.setTag(form_.ICO_URL.name()); });
}

void HelpActions::setSupportLinkUrl() {
    form_.URL_SUPPORT.setUrl(supportLinkUrl(form_.caption()));
}

void HelpActions::supportHelp() {
    platform_.window.messageBox(
        std::string("To request a feature or a Customize option:\r\nContact by email: ") +
            maker::kSupportEmail + "\r\n\r\n",
        "Request Customize option", platform::MessageButtons::Ok, platform::MessageIcon::None);
}

}  // namespace orvo::shell
