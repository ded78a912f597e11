#include "config/config_password.h"

#include <gtest/gtest.h>

#include "case_names.h"
#include "config_fixture.h"

namespace orvo::config {
namespace {

using testing::kSettingsPath;

const std::string kGeneral = "C:\\Glimmerstation.CFG\\GENERAL.CFG";
const std::string kPasswordTag = "C:\\Glimmerstation.CFG\\PASSWORD.TAG";
const std::string kAccess = "C:\\Glimmerstation.CFG\\access.cfg";

// The host's GENERAL.CFG with `line21` as its 21st line (no such line when nullopt).
std::string generalCfg(std::optional<std::string> line21) {
    std::vector<std::string> lines(20, "host setting");
    if (line21) {
        lines.push_back(*line21);
        lines.push_back("later line");
    }
    return testing::fileOf(lines);
}

// The fixture is also a ConfigParts, so each test gets a fresh fake platform, form and password
// built in start-up order.
class ConfigPasswordTest : public ::testing::Test, protected testing::ConfigParts {
  protected:
    // The password's places in the start-up order.
    void start() {
        password.placeHint();
        password.check();
        password.load();
    }
    void type(const std::string& text) { form.INP_PASS.setText(text); }
    bool settingsOpen() const {
        // Opening or closing the settings changes only the height; the width is checked so that
        // any other resize shows up.
        EXPECT_EQ(form.width(), kWindowWidth);
        const bool open = form.height() == kHeightSettingsOpen;
        EXPECT_EQ(password.settingsOpen(), open) << "the password says what the window shows";
        return open;
    }
};

TEST_F(ConfigPasswordTest, StartClosesAndSavesTheSettingsAndShowsTheHint) {
    // Before start the caption already shows the built-in default password.
    EXPECT_EQ(form.AFF_PASSWORD.caption(), "QZK.MARVELTOFNIGHT.JXU");
    start();
    EXPECT_EQ(form.height(), kHeightSettingsClosed);
    EXPECT_EQ(form.INP_PASS.backColour(), colours::windowBackground);
    // Start closes the settings, which saves them, so the settings file holds exactly the sixteen
    // default lines.
    EXPECT_EQ(fake.files.content(kSettingsPath), testing::fileOf(testing::kDefaultLines));
    EXPECT_TRUE(form.PIC_PASSWORD.visible());
    EXPECT_EQ(form.PIC_PASSWORD.left(), 2115);
    EXPECT_EQ(form.PIC_PASSWORD.top(), 15);
    EXPECT_FALSE(form.AFF_PASSWORD.visible());
}

TEST_F(ConfigPasswordTest, MatchOpensTheSettingsAndAnyOtherTextClosesThem) {
    start();
    type("qzk.MarvelTofNight.jxu");
    EXPECT_TRUE(settingsOpen());
    EXPECT_EQ(form.INP_PASS.backColour(), form.VERT.backColour());
    EXPECT_EQ(form.INP_PASS.backColour(), colours::green);
    EXPECT_FALSE(form.PIC_PASSWORD.visible());

    // One character short is a different text, checked at once since no wrong tries have gone
    // before, and it closes the settings.
    type("qzk.MarvelTofNight.jx");
    EXPECT_FALSE(settingsOpen());
    EXPECT_EQ(form.height(), kHeightSettingsClosed);
    EXPECT_EQ(form.INP_PASS.backColour(), colours::windowBackground);
    EXPECT_FALSE(form.PIC_PASSWORD.visible()) << "closing does not show the hint again";
}

struct Typed {
    std::optional<std::string> line21;  // of the host's GENERAL.CFG; nullopt: no such file
    std::string text;
    bool opens;
};
void PrintTo(const Typed& c, std::ostream* out) {
    *out << "line 21 \"" << c.line21.value_or("(none)") << "\", typed \"" << c.text << "\"";
}

class TypedPasswordTest : public ConfigPasswordTest, public ::testing::WithParamInterface<Typed> {};

TEST_P(TypedPasswordTest, OpensOnlyOnAMatch) {
    const Typed& c = GetParam();
    // With nullopt no GENERAL.CFG is written at all, which keeps the default password in force.
    if (c.line21) fake.files.addFile(kGeneral, generalCfg(c.line21));
    start();
    type(c.text);
    EXPECT_EQ(settingsOpen(), c.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedPasswordTest,
    ::testing::Values(
        // No host password: the default one, in any case, exactly.
        Typed{std::nullopt, "QZK.MARVELTOFNIGHT.JXU", true},
        Typed{std::nullopt, "qzk.marveltofnight.jxu", true},
        Typed{std::nullopt, "QZK.MARVELTOFNIGHT.JXU ", false},
        Typed{std::nullopt, " QZK.MARVELTOFNIGHT.JXU", false},
        // The master password, in any case; one more character closes.
        Typed{std::nullopt, "KQZVTX", true}, Typed{std::nullopt, "kqZvtx", true},
        Typed{std::nullopt, "KQZVTXA", false}, Typed{std::nullopt, "KQZVTX ", false},
        // A host password in lower case with blanks around it replaces the default one.
        Typed{"  line pass  ", "LINE PASS", true}, Typed{"  line pass  ", "Line Pass", true},
        Typed{"  line pass  ", "  line pass  ", false},
        Typed{"  line pass  ", "QZK.MARVELTOFNIGHT.JXU", false},
        Typed{"  line pass  ", "KQZVTX", true},
        // A blank line 21 keeps the default password.
        Typed{"   ", "QZK.MARVELTOFNIGHT.JXU", true}),
    test::namedByPrinting());

TEST_F(ConfigPasswordTest, HostPasswordCountsFromTheNextVisitToTheField) {
    // Start read no host file, and the file added afterwards is not seen while the field keeps its
    // focus, so the host password is refused at first.
    start();
    fake.files.addFile(kGeneral, generalCfg("newpass"));
    type("NEWPASS");
    EXPECT_FALSE(settingsOpen());
    form.INP_PASS.gotFocus();
    // The field already holds this text, so it is changed away and back to type it again once the
    // focus visit has read the file.
    type("NEWPASS ");
    type("NEWPASS");
    EXPECT_TRUE(settingsOpen());
    EXPECT_EQ(form.AFF_PASSWORD.caption(), "NEWPASS");

    // The host removes its file or blanks the line: the password stays.
    fake.files.addFile(kGeneral, generalCfg(""));
    form.INP_PASS.gotFocus();
    fake.files.removeFile(kGeneral);
    form.INP_PASS.gotFocus();
    EXPECT_EQ(form.AFF_PASSWORD.caption(), "NEWPASS");

    // A file too short to hold a password: the default password counts again.
    fake.files.addFile(kGeneral, generalCfg(std::nullopt));
    // The focus visit reads the 20-line file, and the text is changed before typing the default so
    // that the field sees a new text.
    form.INP_PASS.gotFocus();
    type("x");
    type("QZK.MARVELTOFNIGHT.JXU");
    EXPECT_TRUE(settingsOpen());
}

TEST_F(ConfigPasswordTest, EmptyOrBlankFieldClosesAndSaves) {
    start();
    // Each round opens with the master password and then blanks the field, which closes and saves
    // once. Start saved once and the two rounds add one each, giving the 3 expected below.
    for (const std::string blank : {"", "   "}) {
        type("KQZVTX");
        const std::size_t saves = writesOf(kSettingsPath);
        type(blank);
        EXPECT_FALSE(settingsOpen());
        EXPECT_EQ(writesOf(kSettingsPath), saves + 1) << "'" << blank << "'";
    }
    type("wrong");
    type("wrong again");
    EXPECT_EQ(writesOf(kSettingsPath), 3u) << "a wrong text saves nothing";
}

TEST_F(ConfigPasswordTest, EndWordEndsTheProgramAtOnceWithoutSaving) {
    start();
    const std::size_t saves = writesOf(kSettingsPath);
    // A beginning of the end word ends nothing. The whole word in mixed case ends with exit code 0
    // and saves nothing on the way.
    type("qX");
    EXPECT_FALSE(fake.process.endedWith);
    type("qXv");
    EXPECT_EQ(fake.process.endedWith, 0);
    EXPECT_EQ(writesOf(kSettingsPath), saves);
}

TEST_F(ConfigPasswordTest, ClickIntoTheFieldEmptiesClosesSavesThenLoads) {
    start();
    type("QZK.MARVELTOFNIGHT.JXU");
    ASSERT_FALSE(form.PIC_PASSWORD.visible());
    const std::size_t saves = writesOf(kSettingsPath);
    // Records how many saves have happened when the hint becomes visible, to show the order of
    // save and load.
    std::optional<std::size_t> savesWhenHintShown;
    form.PIC_PASSWORD.changed.connect(
        [&](Property) { savesWhenHintShown = writesOf(kSettingsPath); });

    form.INP_PASS.click();
    EXPECT_EQ(form.INP_PASS.text(), "");
    EXPECT_FALSE(settingsOpen());
    EXPECT_EQ(writesOf(kSettingsPath), saves + 1);
    EXPECT_TRUE(form.PIC_PASSWORD.visible()) << "the load shows the hint: no PASSWORD.TAG";
    EXPECT_EQ(savesWhenHintShown, saves + 1) << "the save ends before the load begins";
}

TEST_F(ConfigPasswordTest, HintFollowsPasswordTagAndHidesOnClick) {
    start();
    ASSERT_TRUE(form.PIC_PASSWORD.visible());
    // Clicking hides the hint, and reloading shows it again while PASSWORD.TAG is missing. Once
    // the tag file exists, the next focus visit hides it.
    form.PIC_PASSWORD.click();
    EXPECT_FALSE(form.PIC_PASSWORD.visible());
    form.B_LOAD_PW.click();
    EXPECT_TRUE(form.PIC_PASSWORD.visible());
    fake.files.addFile(kPasswordTag, "");
    form.INP_PASS.gotFocus();
    EXPECT_FALSE(form.PIC_PASSWORD.visible());
}

TEST_F(ConfigPasswordTest, AboutPasswordMessage) {
    // The About text needs no start and quotes the default password in force, here the built-in
    // one.
    form.B_HLP2.click();
    ASSERT_EQ(fake.window.messages.size(), 1u);
    const auto& message = fake.window.messages[0];
    EXPECT_EQ(message.title, "About Password");
    EXPECT_EQ(message.text,
              "If no password is defined in the Palisade Host software:\r\n"
              "The default password is QZK.MARVELTOFNIGHT.JXU\r\n\r\n\r\n"
              "To change the default password:\r\n"
              "In Palisade Host software configuration click on button PASSWORD\r\n\r\n");
    EXPECT_EQ(message.buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(message.icon, platform::MessageIcon::None);
}

// Guessing is slowed down: three wrong tries are free, and each further try is checked
// only once a second has passed since the last wrong one ended; until then any text, the
// right one too, is answered as a wrong one. A try runs from an empty field until it is
// emptied or its text changed otherwise than by typing on.
struct Step {
    int seconds;       // the clock moves on by this much first
    std::string text;  // then the field's text becomes this
    bool open;         // and the settings are open after it
};
struct TryCase {
    const char* name;
    std::vector<Step> steps;
    bool ends = false;  // the last step ends the program
};
void PrintTo(const TryCase& c, std::ostream* out) {
    *out << c.name;
}

// Wrong tries, each typed in one go and then taken away.
std::vector<Step> twoWrongTries() {
    return {{0, "wrong", false}, {0, "", false}, {0, "wrong", false}, {0, "", false}};
}
std::vector<Step> threeWrongTries() {
    return {{0, "wrong", false}, {0, "", false},      {0, "wrong", false},
            {0, "", false},      {0, "wrong", false}, {0, "", false}};
}
std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}
// The text typed one character after another, each at once.
std::vector<Step> typedOn(const std::string& text, bool opensAtTheEnd) {
    std::vector<Step> steps;
    for (std::size_t n = 1; n <= text.size(); ++n)
        steps.push_back({0, text.substr(0, n), opensAtTheEnd && n == text.size()});
    return steps;
}

class WrongTriesTest : public ConfigPasswordTest, public ::testing::WithParamInterface<TryCase> {};

TEST_P(WrongTriesTest, EachTryAfterTheThirdWrongOneWaitsASecond) {
    const TryCase& c = GetParam();
    start();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // The clock moves only by tm_sec; a one-second step is enough because the wait is one
        // second.
        fake.process.now.tm_sec += step.seconds;
        type(step.text);
        EXPECT_EQ(settingsOpen(), step.open) << "step " << i << " \"" << step.text << "\"";
    }
    EXPECT_EQ(fake.process.endedWith.has_value(), c.ends);
}

// Trace of "the fourth waits a second": three wrong tries are free, so the master password typed
// at once is answered as wrong. The field is then emptied, the clock moves one second, and the
// same text opens the settings.
INSTANTIATE_TEST_SUITE_P(
    Tries, WrongTriesTest,
    ::testing::Values(
        TryCase{"the third try is checked at once",
                twoWrongTries() + std::vector<Step>{{0, "KQZVTX", true}}},
        TryCase{"the fourth waits a second",
                threeWrongTries() +
                    std::vector<Step>{{0, "KQZVTX", false}, {0, "", false}, {1, "KQZVTX", true}}},
        TryCase{"each further try waits a second",
                threeWrongTries() + std::vector<Step>{{1, "wrong", false},
                                                      {0, "", false},
                                                      {0, "qzk.marveltofnight.jxu", false},
                                                      {0, "", false},
                                                      {1, "qzk.marveltofnight.jxu", true}}},
        TryCase{
            "a try typed on across the second is checked once it has passed",
            threeWrongTries() + typedOn("KQZ", false) +
                std::vector<Step>{{1, "KQZV", false}, {0, "KQZVT", false}, {0, "KQZVTX", true}}},
        TryCase{"the beginnings of one try are one try",
                typedOn("wrong", false) + std::vector<Step>{{0, "", false}} +
                    typedOn("wrong", false) + std::vector<Step>{{0, "", false}} +
                    typedOn("KQZVTX", true)},
        TryCase{"a text put in place of another, or shortened, ends a try",
                {{0, "wrong1", false},
                 {0, "wrong2", false},
                 {0, "wrong", false},
                 {0, "KQZVTX", false},
                 {1, "KQZVTXy", false},
                 {0, "KQZVTX", false},
                 {1, "", false},
                 {0, "KQZVTX", true}}},
        TryCase{"an opening starts the count again",
                threeWrongTries() + std::vector<Step>{{1, "KQZVTX", true}, {0, "", false}} +
                    twoWrongTries() + std::vector<Step>{{0, "KQZVTX", true}}},
        TryCase{"the end word waits too", threeWrongTries() + std::vector<Step>{{0, "QXV", false}}},
        TryCase{"the end word after the wait",
                threeWrongTries() + std::vector<Step>{{1, "QXV", false}}, true}),
    test::namedByPrinting());

// The access file of the instance overrides each secret; the built-in one then no longer works.
struct AccessCase {
    std::string file;
    std::string typed;
    bool opens;
    bool ends;
};
void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << "\"" << c.file << "\", typed \"" << c.typed << "\"";
}

class AccessFileTest : public ConfigPasswordTest,
                       public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessFileTest, OverridesTheSecret) {
    const AccessCase& c = GetParam();
    // The access file is in place before start, so the load at start already uses its secrets.
    fake.files.addFile(kAccess, c.file);
    start();
    type(c.typed);
    EXPECT_EQ(settingsOpen(), c.opens);
    EXPECT_EQ(fake.process.endedWith.has_value(), c.ends);
}

// SHA-256 of NEWMASTER and of BYE.
const std::string kNewMaster = "049353dbe62598897e59b9a8e9b0ff91a355cc5f321e176f1e78021deb0cfb3f";
const std::string kBye = "5788ee465175ce1155ebbdf69055180afabfdad45f6fd06d8a125b94f67f0b6c";

// A valid hash replaces the built-in secret, so the built-in master password and end word stop
// working. The typed text matches in any case, as "newMaster" and "bye" show, while a value that
// is no hash leaves the built-in master password in force.
INSTANTIATE_TEST_SUITE_P(
    Secrets, AccessFileTest,
    ::testing::Values(AccessCase{"default_password=Line.Pass\r\n", "line.pass", true, false},
                      AccessCase{"default_password=Line.Pass\r\n", "QZK.MARVELTOFNIGHT.JXU", false,
                                 false},
                      AccessCase{"master_password_sha256=" + kNewMaster, "newMaster", true, false},
                      AccessCase{"master_password_sha256=" + kNewMaster, "KQZVTX", false, false},
                      AccessCase{"master_password_sha256=not a hash", "KQZVTX", true, false},
                      AccessCase{"end_word_sha256=" + kBye, "bye", false, true},
                      AccessCase{"end_word_sha256=" + kBye, "QXV", false, false}),
    test::namedByPrinting());

// The hint shows the default password that opens the settings: the built-in one, or the
// instance's own from its access file.
TEST_F(ConfigPasswordTest, HintShowsTheEffectiveDefaultPassword) {
    start();
    // The hint picture carries the default password in its tag.
    EXPECT_EQ(form.PIC_PASSWORD.tag(), "QZK.MARVELTOFNIGHT.JXU");

    fake.files.addFile(kAccess, "default_password=Line.Pass\r\n");
    // Loading again rereads the access file, so the hint follows the instance's own default
    // without a restart.
    form.B_LOAD_PW.click();
    EXPECT_EQ(form.PIC_PASSWORD.tag(), "Line.Pass");
    type(form.PIC_PASSWORD.tag());
    EXPECT_TRUE(settingsOpen());
}

TEST_F(ConfigPasswordTest, AccessFileOfTheInstanceSetsTheDefaultShownInTheAboutText) {
    fake.files.addFile(kAccess, "default_password=PLAIN\r\n");
    fake.files.addFile("C:\\Glimmerstation.CFG_Line2\\access.cfg",
                       "default_password=Line2.Pass\r\n");
    // The instance suffix picks the instance's folder, so the plain folder's access file is
    // ignored.
    form.AFF_INSTANCE.setCaption("_Line2");
    start();
    type("LINE2.PASS");
    EXPECT_TRUE(settingsOpen());
    form.B_HLP2.click();
    ASSERT_EQ(fake.window.messages.size(), 1u);
    EXPECT_NE(fake.window.messages[0].text.find("The default password is Line2.Pass\r\n"),
              std::string::npos);

    // A host password still takes the place of the configured default.
    fake.files.addFile("C:\\Glimmerstation.CFG_Line2\\GENERAL.CFG", generalCfg("host"));
    // A click into the field empties it, closes and saves, then loads. The load reads the
    // instance's GENERAL.CFG, whose host password now replaces the configured default.
    form.INP_PASS.click();
    type("LINE2.PASS");
    EXPECT_FALSE(settingsOpen());
}

}  // namespace
}  // namespace orvo::config
