#include "config/config_password.h"

#include <chrono>

#include "config/sha256.h"
#include "config/text_lines.h"
#include "core/text.h"

namespace orvo::config {
namespace {

constexpr int kHintLeft = 2115;
constexpr int kHintTop = 15;
constexpr std::size_t kHostPasswordLine = 21;
// Wrong tries that cost no waiting, and the wait for each further one.
constexpr int kFreeTries = 3;
constexpr std::int64_t kWaitSeconds = 1;

// The local time as seconds, counted without regard to the time zone: only differences
// of a few seconds are used.
std::int64_t secondsOf(const std::tm& time) {
    using namespace std::chrono;
    const sys_days date = year(time.tm_year + 1900) /
                          month(static_cast<unsigned>(time.tm_mon + 1)) /
                          day(static_cast<unsigned>(time.tm_mday));
    return static_cast<std::int64_t>(date.time_since_epoch().count()) * 86400 +
           time.tm_hour * 3600 + time.tm_min * 60 + time.tm_sec;
}

}  // namespace

ConfigPassword::ConfigPassword(F_MAIN& form, PluginSettings& settings, platform::Files& files,
                               platform::WindowServices& window, platform::Process& process)
    : form_(form), settings_(settings), files_(files), window_(window), process_(process) {
    form_.AFF_PASSWORD.setCaption(access_.defaultPassword);
    form_.PIC_PASSWORD.setTag(access_.defaultPassword);
    form_.INP_PASS.onChange.connect([this] { check(); });
    form_.INP_PASS.onGotFocus.connect([this] { load(); });
    form_.INP_PASS.onClick.connect([this] {
        form_.INP_PASS.setText("");
        load();
    });
    form_.B_LOAD_PW.onClick.connect([this] { load(); });
    form_.PIC_PASSWORD.onClick.connect([this] { form_.PIC_PASSWORD.setVisible(false); });
    form_.B_HLP2.onClick.connect([this] { showAbout(); });
}

void ConfigPassword::placeHint() {
    form_.PIC_PASSWORD.move(kHintLeft, kHintTop);
}

void ConfigPassword::check() {
    const std::string typed = form_.INP_PASS.text();
    const bool blank = trimSpaces(typed).empty();
    // A text that waits is answered as a wrong one, so that waiting tells nothing.
    const bool checked = !mustWait(typed, blank);
    const std::string typedUpper = toUpper(typed);
    const std::string typedHash = sha256Hex(typedUpper);
    if (checked && (typedUpper == toUpper(form_.AFF_PASSWORD.caption()) ||
                    typedHash == access_.masterPasswordSha256)) {
        tryOpened_ = true;
        wrongTries_ = 0;
        openSettings();
    } else {
        closeSettings();
    }
    if (blank) settings_.save();
    // Ends at once, without the orderly shutdown and without saving.
    if (checked && typedHash == access_.endWordSha256) process_.endNow(0);
}

bool ConfigPassword::mustWait(const std::string& typed, bool blank) {
    const std::int64_t now = secondsOf(process_.localTime());
    const bool typedOn = !blank && typed.compare(0, lastTyped_.size(), lastTyped_) == 0;
    lastTyped_ = typed;
    if (!typedOn) {
        if (tryChecked_ && !tryOpened_) {
            ++wrongTries_;
            lastWrongAt_ = now;
        }
        tryChecked_ = false;
        tryOpened_ = false;
    }
    if (blank) return false;
    // A clock put back never makes the wait longer.
    const bool waits =
        wrongTries_ >= kFreeTries && now >= lastWrongAt_ && now - lastWrongAt_ < kWaitSeconds;
    tryChecked_ = tryChecked_ || !waits;
    return waits;
}

void ConfigPassword::openSettings() {
    settingsOpen_ = true;
    form_.resize(kWindowWidth, kHeightSettingsOpen);
    form_.INP_PASS.setBackColour(form_.VERT.backColour());
    form_.PIC_PASSWORD.setVisible(false);
}

void ConfigPassword::closeSettings() {
    settingsOpen_ = false;
    // The hint stays as it is.
    form_.INP_PASS.setBackColour(colours::windowBackground);
    form_.resize(kWindowWidth, kHeightSettingsClosed);
}

void ConfigPassword::load() {
    const std::string folder = settings_.configFolder();
    form_.PIC_PASSWORD.setVisible(!files_.fileExists(folder + "\\PASSWORD.TAG"));
    access_ = readAccessSettings(files_, folder);
    form_.PIC_PASSWORD.setTag(access_.defaultPassword);

    const std::string general = folder + "\\GENERAL.CFG";
    // A GENERAL.CFG that cannot be read changes nothing; one too short to hold a password
    // means the host has none, so the default password counts again; a blank line 21
    // leaves the expected password as it is.
    if (const auto text = files_.fileExists(general) ? files_.readFile(general) : std::nullopt) {
        const auto lines = splitLines(*text);
        if (lines.size() < kHostPasswordLine) {
            hostPassword_.reset();
        } else if (std::string password = trimSpaces(lines[kHostPasswordLine - 1]);
                   !password.empty()) {
            hostPassword_ = toUpper(password);
        }
    }
    // Counts from the next change of the field; the settings stay open or closed.
    form_.AFF_PASSWORD.setCaption(hostPassword_.value_or(access_.defaultPassword));
}

void ConfigPassword::showAbout() {
    const std::string text =
        "If no password is defined in the Palisade Host software:\r\n"
        "The default password is " +
        access_.defaultPassword +
        "\r\n"
        "\r\n"
        "\r\n"
        "To change the default password:\r\n"
        "In Palisade Host software configuration click on button PASSWORD\r\n"
        "\r\n";
    window_.messageBox(text, "About Password", platform::MessageButtons::Ok,
                       platform::MessageIcon::None);
}

}  // namespace orvo::config
