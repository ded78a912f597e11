#pragma once
// The configuration password: the settings part of the window stays closed until the
// host's password (line 21 of its GENERAL.CFG), the default password or the master
// password is typed into INP_PASS. Emptying the field closes and saves the settings; the
// end word ends the program.
//
// Guessing is slowed down: after three wrong tries, a try is checked only once a second
// has passed since the last wrong one ended; until then the field's text is answered as a
// wrong password is. A try is what is typed from an empty field, one character after
// another, until the field is emptied or its text changed otherwise (a character taken
// away, another text put in): typing a password checks each of its beginnings, and those
// are one try. A try counts as wrong when a text of it was checked and none opened the
// settings.

#include <cstdint>
#include <optional>
#include <string>

#include "config/access_settings.h"
#include "config/plugin_settings.h"
#include "core/f_main.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window_services.h"

namespace orvo::config {

class ConfigPassword {
  public:
    // Sets the expected password (the caption of the hidden AFF_PASSWORD) to the default
    // password and connects the handlers of INP_PASS, B_LOAD_PW, PIC_PASSWORD and B_HLP2.
    ConfigPassword(F_MAIN& form, PluginSettings& settings, platform::Files& files,
                   platform::WindowServices& window, platform::Process& process);

    // Moves the password hint into the top strip, beside the password field.
    void placeHint();
    // The change handling of INP_PASS: opens or closes the settings, saves on an empty
    // field, ends the program on the end word.
    void check();
    // The Click of B_LOAD_PW: shows the hint while the host has no PASSWORD.TAG, and takes
    // the expected password from the host's GENERAL.CFG and the access secrets.
    void load();
    // Whether the settings part is open: the user has typed a password that opens it.
    bool settingsOpen() const { return settingsOpen_; }

  private:
    void openSettings();
    void closeSettings();
    void showAbout();
    // Notes where a try ends and begins; whether the text must wait before it is checked.
    bool mustWait(const std::string& typed, bool blank);

    F_MAIN& form_;
    PluginSettings& settings_;
    platform::Files& files_;
    platform::WindowServices& window_;
    platform::Process& process_;
    AccessSettings access_;
    // The host's password from its last GENERAL.CFG; the default password is expected
    // while there is none.
    std::optional<std::string> hostPassword_;
    bool settingsOpen_ = false;

    // The tries: the field's text before this change, whether the try in progress had a
    // text checked and whether one opened the settings, the wrong tries since the settings
    // last opened and when the last of them ended (seconds of the local time).
    std::string lastTyped_;
    bool tryChecked_ = false;
    bool tryOpened_ = false;
    int wrongTries_ = 0;
    std::int64_t lastWrongAt_ = 0;
};

}  // namespace orvo::config
