#pragma once
// The help column of the settings part: the support mail link, the manual link, the
// support box of B_HLP and the manual picture.

#include <string>
#include <string_view>

#include "core/f_main.h"
#include "platform/platform.h"

namespace orvo::shell {

// The mail to support, its subject naming the window by its caption. The pieces are
// joined as they stand, except that "%", "&" and "#" in the caption (an instance name may
// hold them) are percent-encoded so that they stay in the subject.
std::string supportLinkUrl(std::string_view caption);

class HelpActions {
  public:
    HelpActions(F_MAIN& form, const platform::Platform& platform);

    // Place 9 of start-up: URL_SUPPORT mails support from the window's current caption.
    void setSupportLinkUrl();

  private:
    void supportHelp();

    F_MAIN& form_;
    platform::Platform platform_;
};

}  // namespace orvo::shell
