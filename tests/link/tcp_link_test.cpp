/*
 * Drives TcpLink through a fake platform with two sockets: TCPIP listens for hosts and TCPIPLISTEN
 * carries one host's connection. The form's AFF_TCP_STATUS caption is the status word the link
 * keeps. Each test raises socket events, clicks, box edits, or advances fake time so the form's
 * timers fire. It then checks the word, its tooltip and colour, the socket calls in p.log, and the
 * lines sent to the log or to standard error. Commands reach the link through ddeSource.onExecute
 * and are checked in what the fake peer reads.
 */
#include "link/tcp_link.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "fakes/fake_platform.h"
#include "link/frames.h"

namespace orvo::platform {
// Lets gtest print an ExecuteAnswer by name in failure messages; it is found by argument-dependent
// lookup, so it must sit in the enum's namespace.
void PrintTo(ExecuteAnswer answer, std::ostream* out) {
    *out << (answer == ExecuteAnswer::Queued ? "Queued"
             : answer == ExecuteAnswer::Busy ? "Busy"
                                             : "NotProcessed");
}
}  // namespace orvo::platform

namespace orvo::link {
namespace {

using Calls = std::vector<std::string>;

// Each test gets a fresh fake, form and link; link is declared after p and form because members
// are built in declaration order and the link is built from both.
class TcpLinkTest : public testing::Test {
  protected:
    std::string status() const { return form.AFF_TCP_STATUS.caption(); }
    // The start-up order: port and address first, then the dashes, then the first listen check,
    // which turns the word to LISTEN at once.
    void startUp() {
        link.setPortAndAddress();
        link.setStartStatus();
        link.listenCheck();
    }
    // A request on the listening socket; the link accepts it on the data socket, so the id shows
    // up in TCPIPLISTEN.accepted.
    void connect(platform::RequestId id = 1) { p.TCPIP.onConnectionRequest.emit(id); }

    fakes::FakePlatform p;
    F_MAIN form;
    TcpLink link{form, p.platform()};
};

// --- Transitions of TCP_STATUS --------------------------------------------------------

enum class Event {
    ListenCheck,
    ListenCheckFails,
    ConnectionRequest,
    DataConnect,
    ListenerClose,
    DataClose,
    ListenerError,
    DataError,
    ResetButton,
    PortEdit,
};

struct Transition {
    const char* name;
    const char* from;
    Event event;
    const char* to;
    const char* toolTip;
};

class TcpStatusTransitionTest : public TcpLinkTest, public testing::WithParamInterface<Transition> {
  protected:
    // Maps each Event to the single fake or form action behind it. ListenCheckFails arms
    // failListen before the check so that Listen itself fails. PortEdit is only the edit of the
    // port box, with no check after it.
    void raise(Event event) {
        switch (event) {
            case Event::ListenCheck:
                return link.listenCheck();
            case Event::ListenCheckFails:
                p.TCPIP.failListen = true;
                return link.listenCheck();
            case Event::ConnectionRequest:
                return connect();
            case Event::DataConnect:
                return p.TCPIPLISTEN.onConnect.emit();
            case Event::ListenerClose:
                return p.TCPIP.onClose.emit();
            case Event::DataClose:
                return p.TCPIPLISTEN.onClose.emit();
            case Event::ListenerError:
                return p.TCPIP.onError.emit("Address in use");
            case Event::DataError:
                return p.TCPIPLISTEN.onError.emit("Connection reset by peer");
            case Event::ResetButton:
                return form.B_IP_RESET.click();
            case Event::PortEdit:
                return form.INP_IP_PORT.setText("20297");
        }
    }
};

// The caption is set straight to the starting word, so each row tests one event from one state
// with no history before it.
TEST_P(TcpStatusTransitionTest, WordAndToolTip) {
    const Transition& t = GetParam();
    form.AFF_TCP_STATUS.setCaption(t.from);
    raise(t.event);
    EXPECT_EQ(status(), t.to);
    EXPECT_EQ(form.AFF_TCP_STATUS.toolTip(), t.toolTip);
}

// The tooltip where the event brings none of its own; data-socket events set theirs: OK, CLOSED,
// or the error text.
constexpr const char* kFirstTip = "TCP CONNECTION STATUS";

// A failing listen check from LISTEN or CONNECT leaves the word as it was. From -----, CLOSE,
// ERROR or RESET a check listens anew. Closes and errors of the listening socket keep the first
// tooltip, and those of the data socket replace it.
INSTANTIATE_TEST_SUITE_P(
    Table, TcpStatusTransitionTest,
    testing::Values(
        Transition{"StartListens", "-----", Event::ListenCheck, "LISTEN", kFirstTip},
        Transition{"CloseListens", "CLOSE", Event::ListenCheck, "LISTEN", kFirstTip},
        Transition{"ErrorListens", "ERROR", Event::ListenCheck, "LISTEN", kFirstTip},
        Transition{"ResetListens", "RESET", Event::ListenCheck, "LISTEN", kFirstTip},
        Transition{"ListenFails", "-----", Event::ListenCheckFails, "ERROR", kFirstTip},
        Transition{"ListeningStays", "LISTEN", Event::ListenCheckFails, "LISTEN", kFirstTip},
        Transition{"ConnectedStays", "CONNECT", Event::ListenCheckFails, "CONNECT", kFirstTip},
        Transition{"RequestConnects", "LISTEN", Event::ConnectionRequest, "CONNECT", kFirstTip},
        Transition{"RequestAfterError", "ERROR", Event::ConnectionRequest, "CONNECT", kFirstTip},
        Transition{"DataConnect", "LISTEN", Event::DataConnect, "CONNECT", "TCP CONNECTION OK"},
        Transition{"ListenerClose", "CONNECT", Event::ListenerClose, "CLOSE", kFirstTip},
        Transition{"DataClose", "CONNECT", Event::DataClose, "CLOSE", "TCP CONNECTION CLOSED"},
        Transition{"ListenerError", "LISTEN", Event::ListenerError, "ERROR", kFirstTip},
        Transition{"DataError", "CONNECT", Event::DataError, "ERROR", "Connection reset by peer"},
        Transition{"ResetButton", "CONNECT", Event::ResetButton, "RESET", kFirstTip},
        Transition{"PortEdit", "LISTEN", Event::PortEdit, "RESET", kFirstTip}),
    [](const auto& c) { return std::string(c.param.name); });

// --- Start-up and the listen check ----------------------------------------------------

TEST_F(TcpLinkTest, StartUpShowsDashesThenListensAtOnce) {
    std::vector<std::string> words;
    // onChange catches every word the label passes through, so the dashes are seen although the
    // check overwrites them at once.
    form.AFF_TCP_STATUS.onChange.connect([&] { words.push_back(status()); });
    startUp();
    EXPECT_EQ(words, (Calls{"-----", "LISTEN"}));
    EXPECT_EQ(p.TCPIP.port, 20296);
    EXPECT_EQ(form.INP_IP_TCP.text(), "192.168.1.20");
    // The address box shows the machine's address and cannot be edited.
    EXPECT_FALSE(form.INP_IP_TCP.enabled());
    EXPECT_EQ(p.TCPIP.state(), 2);
}

// --- Listen rules from access.cfg -----------------------------------------------------

TEST_F(TcpLinkTest, AddressBoxShowsTheListenAddressWhenOneIsSet) {
    // The rule's listen address replaces the machine's in the box and stays there across a reset
    // and the check after it, with nothing on standard error.
    link.setListenRules({"127.0.0.1", {"127.0.0.1"}});
    startUp();
    EXPECT_EQ(p.TCPIP.listenRules.address, "127.0.0.1");
    EXPECT_EQ(p.TCPIP.listenRules.allowedPeers, Calls{"127.0.0.1"});
    EXPECT_EQ(form.INP_IP_TCP.text(), "127.0.0.1");
    form.B_IP_RESET.click();
    link.listenCheck();
    EXPECT_EQ(form.INP_IP_TCP.text(), "127.0.0.1");
    EXPECT_EQ(status(), "LISTEN");
    EXPECT_TRUE(p.process.reported.empty());
}

// Listening wider than the rules say would defeat them: nothing listens instead.
TEST_F(TcpLinkTest, RefusedRulesLeaveNothingListening) {
    // When the fake refuses the rules, nothing listens, the word is ERROR, the box keeps the
    // machine's address, and one report names access.cfg. Later checks stay at ERROR.
    p.TCPIP.refuseRules = true;
    link.setListenRules({"localhost", {}});
    startUp();
    EXPECT_EQ(status(), "ERROR");
    EXPECT_EQ(p.TCPIP.state(), platform::kSocketClosed);
    EXPECT_EQ(form.INP_IP_TCP.text(), "192.168.1.20");
    ASSERT_EQ(p.process.reported.size(), 1u);
    EXPECT_NE(p.process.reported[0].find("access.cfg"), std::string::npos);
    link.listenCheck();
    EXPECT_EQ(status(), "ERROR");
}

TEST_F(TcpLinkTest, RefusedPeerIsToldOnStandardErrorAndChangesNothing) {
    startUp();
    connect(1);
    // A peer refused by the rules is only reported, with its address; the host already connected
    // keeps its connection.
    p.TCPIP.onPeerRefused.emit("10.1.2.3");
    EXPECT_EQ(status(), "CONNECT");
    EXPECT_EQ(p.TCPIPLISTEN.accepted, std::vector<platform::RequestId>{1});
    ASSERT_EQ(p.process.reported.size(), 1u);
    EXPECT_NE(p.process.reported[0].find("10.1.2.3"), std::string::npos);
}

TEST_F(TcpLinkTest, ListenCheckDropsBothSocketsAndListensOnThePortInTheBox) {
    form.AFF_TCP_STATUS.setCaption("RESET");
    form.INP_IP_PORT.setText("20300");
    p.log.clear();
    link.listenCheck();
    // Both sockets close, pending window events run, the port comes from the box, and events run
    // again before Listen. So whatever those events set is followed by Listen's outcome.
    EXPECT_EQ(p.log, (Calls{"socket.TCPIP.close", "socket.TCPIPLISTEN.close", "window.doEvents",
                            "socket.TCPIP.setLocalPort 20300", "socket.TCPIP.localIP",
                            "window.doEvents", "socket.TCPIP.listen"}));
}

// The leading number of the box is rounded half to even: 20296.5→20296 and 20297.5→20298. A
// leading space and an exponent are read (" 2.5e3"→2500), and trailing letters are ignored
// ("1234abc"→1234).
TEST_F(TcpLinkTest, PortIsTheLeadingNumberRoundedHalfToEven) {
    for (const auto& [text, port] :
         std::vector<std::pair<std::string, std::int64_t>>{{"20296.5", 20296},
                                                           {"20297.5", 20298},
                                                           {" 2.5e3", 2500},
                                                           {"1234abc", 1234},
                                                           {"65535", 65535},
                                                           {"1", 1}}) {
        form.INP_IP_PORT.setText(text);
        link.listenCheck();
        EXPECT_EQ(p.TCPIP.port, port) << text;
    }
}

// A box that names no port would listen on a random port (0) or one the box does not
// show: it is refused as a failed Listen is, and the box keeps what was typed.
TEST_F(TcpLinkTest, BoxThatNamesNoPortGivesErrorWithNothingListening) {
    // Out of 1..65535 or not a number; "0.4" rounds to 0, a random port. Each round starts up
    // afresh, and the box is put back at its end so the next startUp listens.
    for (const std::string text : {"70000", "65536", "-5", "abc", "", "0", "0.4"}) {
        SCOPED_TRACE(text);
        startUp();
        ASSERT_EQ(status(), "LISTEN");
        form.INP_IP_PORT.setText(text);
        link.listenCheck();
        EXPECT_EQ(status(), "ERROR");
        EXPECT_EQ(p.TCPIP.state(), platform::kSocketClosed) << "nothing listening";
        EXPECT_EQ(p.TCPIPLISTEN.state(), platform::kSocketClosed);
        EXPECT_EQ(form.INP_IP_PORT.text(), text);
        // 5000 ms is one listen-check period.
        p.advance(form, 5000);
        EXPECT_EQ(status(), "ERROR") << "and so at every listen check";
        EXPECT_EQ(p.TCPIP.state(), platform::kSocketClosed);
        form.INP_IP_PORT.setText("20296");
    }
}

TEST_F(TcpLinkTest, RefusedPortLeavesThePreviousOne) {
    startUp();
    // The fake refuses the new port; the link keeps listening on the old one and shows LISTEN.
    p.TCPIP.refusePort = true;
    form.INP_IP_PORT.setText("20400");
    link.listenCheck();
    EXPECT_EQ(p.TCPIP.port, 20296);
    EXPECT_EQ(status(), "LISTEN");
}

TEST_F(TcpLinkTest, EmptyAddressBoxMeansNoListening) {
    // Spaces only count as empty: across a full check period no socket call is made, and the word
    // stays as it was.
    form.INP_IP_TCP.setText("   ");
    form.AFF_TCP_STATUS.setCaption("ERROR");
    p.log.clear();
    link.listenCheck();
    p.advance(form, 5000);
    EXPECT_TRUE(p.callsStartingWith("socket.").empty());
    EXPECT_EQ(status(), "ERROR");
}

TEST_F(TcpLinkTest, TakenPortIsRetriedEveryFiveSecondsUntilFree) {
    p.TCPIP.failListen = true;
    startUp();
    EXPECT_EQ(status(), "ERROR");
    EXPECT_EQ(p.TCPIP.state(), platform::kSocketClosed);
    // One period brings exactly one more attempt: 4999 ms later still ERROR, and the next
    // millisecond listens.
    p.advance(form, 5000);
    EXPECT_EQ(p.callsStartingWith("socket.TCPIP.listen").size(), 2u);
    EXPECT_EQ(status(), "ERROR");
    p.TCPIP.failListen = false;
    p.advance(form, 4999);
    EXPECT_EQ(status(), "ERROR");
    p.advance(form, 1);
    EXPECT_EQ(status(), "LISTEN");
}

// Events let run inside the check may set a word; the outcome of Listen has the last say.
TEST_F(TcpLinkTest, ListenDecidesAfterThePendingEvents) {
    form.AFF_TCP_STATUS.setCaption("RESET");
    // The close event runs inside the check's doEvents and would set CLOSE; the LISTEN that
    // follows shows Listen decides last.
    p.window.onDoEvents = [this] { p.TCPIPLISTEN.onClose.emit(); };
    link.listenCheck();
    EXPECT_EQ(status(), "LISTEN");
}

TEST_F(TcpLinkTest, ListenCheckIsNotEnteredAgainWhileItWaits) {
    form.AFF_TCP_STATUS.setCaption("RESET");
    // The inner check, run from doEvents, must return without listening, or Listen would run
    // twice.
    p.window.onDoEvents = [this] { link.listenCheck(); };
    link.listenCheck();
    EXPECT_EQ(p.callsStartingWith("socket.TCPIP.listen").size(), 1u);
}

// --- Connections ----------------------------------------------------------------------

TEST_F(TcpLinkTest, NewerRequestReplacesTheConnection) {
    startUp();
    connect(11);
    p.log.clear();
    connect(12);
    // A newer request closes the data socket and accepts the new id, with no new Listen and no
    // change of word.
    EXPECT_EQ(p.log, (Calls{"socket.TCPIPLISTEN.close", "socket.TCPIPLISTEN.accept 12"}));
    EXPECT_EQ(status(), "CONNECT");
}

TEST_F(TcpLinkTest, RequestThatCannotBeAcceptedShowsErrorAndListensAfresh) {
    startUp();
    // An accept that fails shows ERROR, and the next check, 5 s later, listens again.
    p.TCPIPLISTEN.failAccept = true;
    connect(5);
    EXPECT_EQ(status(), "ERROR");
    p.advance(form, 5000);
    EXPECT_EQ(status(), "LISTEN");
}

TEST_F(TcpLinkTest, ResetWhileConnectedDropsTheConnectionAtTheNextCheck) {
    startUp();
    connect();
    // The click only sets RESET; the host stays connected until the check drops it and listens
    // once.
    form.B_IP_RESET.click();
    EXPECT_TRUE(p.TCPIPLISTEN.connected);
    p.log.clear();
    p.advance(form, 5000);
    EXPECT_FALSE(p.TCPIPLISTEN.connected);
    EXPECT_EQ(p.callsStartingWith("socket.TCPIP.listen").size(), 1u);
    EXPECT_EQ(status(), "LISTEN");
}

TEST_F(TcpLinkTest, HostLeavesThenListeningResumesAtTheNextTick) {
    startUp();
    connect();
    // The host's close shows CLOSE; listening resumes only at the next check.
    p.TCPIPLISTEN.onClose.emit();
    EXPECT_EQ(status(), "CLOSE");
    p.advance(form, 5000);
    EXPECT_EQ(status(), "LISTEN");
}

// --- Display --------------------------------------------------------------------------

TEST_F(TcpLinkTest, StatusColours) {
    form.FR_ERROR.setVisible(true);
    // CONNECT comes last so the check at the top of each round sees the banner still shown after
    // every other word.
    for (const auto& [word, colour] :
         std::vector<std::pair<std::string, Colour>>{{"-----", colours::buttonFace},
                                                     {"LISTEN", colours::red},
                                                     {"CLOSE", colours::red},
                                                     {"ERROR", colours::red},
                                                     {"RESET", colours::red},
                                                     {"CONNECT", colours::green}}) {
        EXPECT_TRUE(form.FR_ERROR.visible()) << "only CONNECT hides the banner";
        form.AFF_TCP_STATUS.setCaption(word);
        EXPECT_EQ(form.AFF_TCP_STATUS.backColour(), colour) << word;
    }
    EXPECT_FALSE(form.FR_ERROR.visible());
}

TEST_F(TcpLinkTest, BannerAtTheEleventhTickAndBackAtOnceAfterADisconnection) {
    startUp();
    // TIM_MSG counts its ticks in its tag up to 10; ten seconds leave the banner hidden, and the
    // eleventh second shows it.
    p.advance(form, 10000);
    EXPECT_FALSE(form.FR_ERROR.visible());
    EXPECT_EQ(form.TIM_MSG.tag(), "10");
    p.advance(form, 1000);
    EXPECT_TRUE(form.FR_ERROR.visible());

    connect();
    EXPECT_FALSE(form.FR_ERROR.visible());
    p.advance(form, 3000);
    EXPECT_FALSE(form.FR_ERROR.visible());
    // The tag stays at 10 while connected, so after the host leaves the banner returns at the next
    // one-second tick, not ten seconds later.
    EXPECT_EQ(form.TIM_MSG.tag(), "10");  // never reset

    p.TCPIPLISTEN.onClose.emit();
    p.advance(form, 999);
    EXPECT_FALSE(form.FR_ERROR.visible());
    p.advance(form, 1);
    EXPECT_TRUE(form.FR_ERROR.visible());
}

// --- Command forwarding ---------------------------------------------------------------

using platform::ExecuteAnswer;

TEST_F(TcpLinkTest, CommandGoesToTheHostBehindThePrefix) {
    startUp();
    connect();
    // Queued is how the client is told that the command went to the host.
    EXPECT_EQ(p.ddeSource.onExecute("ABC"), ExecuteAnswer::Queued)
        << "the client is answered: processed";
    EXPECT_EQ(p.TCPIPLISTEN.sent, (Calls{std::string(COMMAND_PREFIX) + "ABC"}));
}

TEST_F(TcpLinkTest, CommandWithoutHostIsLostAndAnsweredNotProcessed) {
    startUp();
    p.log.clear();
    // With no host, a send is tried on the data socket but nothing goes out; the client gets
    // NotProcessed and the word stays LISTEN.
    EXPECT_EQ(p.ddeSource.onExecute("ABC"), ExecuteAnswer::NotProcessed);
    EXPECT_EQ(p.log, (Calls{"socket.TCPIPLISTEN.sendData"}));
    EXPECT_TRUE(p.TCPIPLISTEN.sent.empty());
    EXPECT_EQ(status(), "LISTEN");
}

// Searching again from at + 1 counts overlapping occurrences too, so a forged prefix cannot hide
// in a real one.
std::size_t prefixesIn(const std::string& stream) {
    std::size_t count = 0;
    for (auto at = stream.find(COMMAND_PREFIX); at != std::string::npos;
         at = stream.find(COMMAND_PREFIX, at + 1)) {
        ++count;
    }
    return count;
}

// A client must not make the host see a command it did not send as one: a command holding
// the prefix is refused, and the host finds one prefix per command taken.
struct PrefixCase {
    const char* name;
    std::vector<std::string> commands;  // sent one after the other
    std::vector<ExecuteAnswer> answers;
};

void PrintTo(const PrefixCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandPrefixTest : public TcpLinkTest, public testing::WithParamInterface<PrefixCase> {};

// Only queued commands are expected; the host must read exactly their frames, with one prefix per
// send.
TEST_P(CommandPrefixTest, TheHostSeesOneCommandPerCommandTaken) {
    const PrefixCase& c = GetParam();
    startUp();
    connect();
    std::vector<ExecuteAnswer> answers;
    std::string expected;
    for (const std::string& command : c.commands) {
        answers.push_back(p.ddeSource.onExecute(command));
        if (answers.back() == ExecuteAnswer::Queued) expected += commandFrame(command);
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(p.TCPIPLISTEN.peerRead, expected);
    EXPECT_EQ(prefixesIn(p.TCPIPLISTEN.peerRead), p.TCPIPLISTEN.sent.size());
}

const std::string kPrefix(COMMAND_PREFIX);
// The prefix less its last code, and less its first: neither alone is a prefix, and the "|" keeps
// head and tail from joining into one.
const std::string kPrefixHead = kPrefix.substr(0, kPrefix.size() - 1);
const std::string kPrefixTail = kPrefix.substr(1);

// A refused command does not stop the plain one after it from being queued.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandPrefixTest,
    testing::Values(
        PrefixCase{"InTheMiddle", {"[A]" + kPrefix + "[FORGED]"}, {ExecuteAnswer::NotProcessed}},
        PrefixCase{"AtTheStart", {kPrefix + "[FORGED]"}, {ExecuteAnswer::NotProcessed}},
        PrefixCase{"AtTheEnd", {"[A]" + kPrefix}, {ExecuteAnswer::NotProcessed}},
        PrefixCase{"AloneThenAPlainCommand",
                   {kPrefix, "[B]"},
                   {ExecuteAnswer::NotProcessed, ExecuteAnswer::Queued}},
        PrefixCase{"PartsOfItAreNoPrefix",
                   {"[A]" + kPrefixHead, kPrefixTail + "[B]", kPrefixHead + "|" + kPrefixTail},
                   {ExecuteAnswer::Queued, ExecuteAnswer::Queued, ExecuteAnswer::Queued}}),
    [](const testing::TestParamInfo<PrefixCase>& param) { return param.param.name; });

// A host that does not read: its commands are taken while they fit in what waits for it,
// then refused as busy, never dropping one already taken; once it reads it gets every one
// taken, whole and in order, and later ones are taken again.
TEST_F(TcpLinkTest, CommandsForAHostThatDoesNotReadAreTakenOnlyWhileTheyFit) {
    startUp();
    connect();
    p.TCPIPLISTEN.peerStopsReading = true;
    constexpr int kCommands = 3000;
    constexpr std::size_t kCommandBytes = 10 * 1024;
    auto command = [&](int i) {
        const std::string text = "[C" + std::to_string(i) + "]";
        return text + std::string(kCommandBytes - text.size(), 'x');
    };
    // How many whole frames of prefix plus 10 KiB fit in the send queue; the assert makes sure the
    // run goes past that into Busy.
    const std::size_t fit = platform::kSendQueueLimit / (COMMAND_PREFIX.size() + kCommandBytes);
    ASSERT_LT(fit, static_cast<std::size_t>(kCommands));

    std::string expected;
    // Standard error is captured to find the busy message and to prove that no command was
    // reported dropped.
    testing::internal::CaptureStderr();
    for (int i = 0; i < kCommands; ++i) {
        const ExecuteAnswer answer = p.ddeSource.onExecute(command(i));
        ASSERT_EQ(answer, i < static_cast<int>(fit) ? ExecuteAnswer::Queued : ExecuteAnswer::Busy)
            << i;
        if (answer == ExecuteAnswer::Queued) expected += commandFrame(command(i));
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("the host reads no commands"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("dropped"), std::string::npos) << messages;
    EXPECT_TRUE(p.TCPIPLISTEN.peerRead.empty());

    // The fake peer now reads all that waits; every frame taken must arrive in full and in order.
    p.TCPIPLISTEN.peerReads();
    ASSERT_EQ(p.TCPIPLISTEN.peerRead.size(), expected.size());
    EXPECT_TRUE(p.TCPIPLISTEN.peerRead == expected) << "every command taken, whole, in order";

    // Once the queue has drained, a new command is queued again; its messages are captured and
    // discarded.
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.ddeSource.onExecute(command(kCommands)), ExecuteAnswer::Queued);
    testing::internal::GetCapturedStderr();
}

// --- The log of the host's connection and the port --------------------------------------

struct LogCase {
    const char* name;
    // Run after startUp; logged holds only their lines, since start-up's line is cleared first.
    std::function<void(fakes::FakePlatform&, F_MAIN&, TcpLink&)> events;  // after start-up
    Calls logged;                                                         // after start-up's
};

class TcpLinkLogTest : public TcpLinkTest, public testing::WithParamInterface<LogCase> {};

TEST_P(TcpLinkLogTest, EachEventLeavesItsLineInTheLogAloneWithTheAddressAndThePort) {
    const LogCase& c = GetParam();
    startUp();
    // Start-up leaves exactly one line, with the port.
    ASSERT_EQ(p.process.logged, Calls{"Listening on port 20296."});
    p.process.logged.clear();
    c.events(p, form, link);
    EXPECT_EQ(p.process.logged, c.logged);
    // These events go to the log only, never to standard error.
    EXPECT_TRUE(p.process.reported.empty()) << "standard error says none of it";
}

// The same reason covers both the Reset button and an edit of the port box.
const char* const kAfterReset = "the link was reset (Reset button or port box)";

INSTANTIATE_TEST_SUITE_P(
    Table, TcpLinkLogTest,
    testing::Values(LogCase{"host comes and goes, then the port listens again",
                            [](fakes::FakePlatform& p, F_MAIN&, TcpLink& link) {
                                p.TCPIP.onConnectionRequest.emit(1);
                                p.TCPIPLISTEN.onClose.emit();
                                link.listenCheck();
                            },
                            {"Host connected from 192.168.1.50.",
                             "Host 192.168.1.50 gone: it closed the connection.",
                             "Port 20296 closed to listen again: a connection closed.",
                             "Listening on port 20296."}},
                    LogCase{"a newer connection takes over",
                            [](fakes::FakePlatform& p, F_MAIN&, TcpLink&) {
                                p.TCPIP.onConnectionRequest.emit(1);
                                p.TCPIPLISTEN.peer = "10.0.0.7";
                                p.TCPIP.onConnectionRequest.emit(2);
                            },
                            {"Host connected from 192.168.1.50.",
                             "Host 192.168.1.50 gone: a newer connection takes its place.",
                             "Host connected from 10.0.0.7."}},
                    LogCase{"reset while connected, on a new port",
                            [](fakes::FakePlatform& p, F_MAIN& form, TcpLink& link) {
                                p.TCPIP.onConnectionRequest.emit(1);
                                form.INP_IP_PORT.setText("20301");
                                link.listenCheck();
                            },
                            {"Host connected from 192.168.1.50.",
                             std::string("Port 20296 closed to listen again: ") + kAfterReset + ".",
                             std::string("Host 192.168.1.50 gone: dropped to listen again, ") +
                                 kAfterReset + ".",
                             "Listening on port 20301."}},
                    LogCase{
                        "errors of the connection and of the port",
                        [](fakes::FakePlatform& p, F_MAIN&, TcpLink&) {
                            p.TCPIP.onConnectionRequest.emit(1);
                            p.TCPIPLISTEN.onError.emit("Connection reset by peer");
                            p.TCPIP.onError.emit("Too many open files");
                            p.TCPIP.onClose.emit();
                        },
                        {"Host connected from 192.168.1.50.",
                         "The connection with the host 192.168.1.50: Connection reset by peer",
                         "Port 20296: Too many open files", "Port 20296 closed by the system."}},
                    LogCase{"a request that cannot be taken",
                            [](fakes::FakePlatform& p, F_MAIN&, TcpLink&) {
                                p.TCPIPLISTEN.failAccept = true;
                                p.TCPIP.onConnectionRequest.emit(1);
                            },
                            {"A connection to port 20296 could not be taken."}},
                    LogCase{"the host leaves once, however it is told",
                            [](fakes::FakePlatform& p, F_MAIN& form, TcpLink& link) {
                                p.TCPIP.onConnectionRequest.emit(1);
                                p.TCPIPLISTEN.onClose.emit();
                                form.B_IP_RESET.click();
                                link.listenCheck();
                            },
                            {"Host connected from 192.168.1.50.",
                             "Host 192.168.1.50 gone: it closed the connection.",
                             std::string("Port 20296 closed to listen again: ") + kAfterReset + ".",
                             "Listening on port 20296."}}),
    test::namedBy([](const LogCase& c) { return c.name; }));

// A second line started on a port that another one holds shows ERROR and the banner; its
// user also learns why, once, not at every check.
TEST_F(TcpLinkTest, APortThatCannotBeOpenedIsSaidOnceWithThePortAndTheReason) {
    // One report names the port, the system's reason and the 5-second retry.
    const std::string inUse =
        "Port 20296 cannot be opened: The bound address is already in use. It is tried again "
        "every 5 seconds.";
    p.TCPIP.failListen = true;
    startUp();
    EXPECT_EQ(status(), "ERROR");
    EXPECT_EQ(p.process.reported, Calls{inUse});
    // Three more failing checks with the same reason report nothing new.
    p.advance(form, 3 * 5000);
    EXPECT_EQ(p.process.reported, Calls{inUse}) << "the same trouble is not said again";

    // A different reason is reported at the next check.
    p.TCPIP.listenFailure = "Permission denied";
    p.advance(form, 5000);
    ASSERT_EQ(p.process.reported.size(), 2u) << "a new reason is";
    EXPECT_EQ(p.process.reported[1],
              "Port 20296 cannot be opened: Permission denied. It is tried again every 5 seconds.");

    p.TCPIP.failListen = false;
    p.advance(form, 5000);
    EXPECT_EQ(status(), "LISTEN");
    EXPECT_EQ(p.process.logged.back(), "Listening on port 20296.");
    // A successful Listen clears the remembered reason, so the same reason is reported again
    // later: three reports in all.
    form.B_IP_RESET.click();
    p.TCPIP.failListen = true;
    p.TCPIP.listenFailure = "Permission denied";
    p.advance(form, 5000);
    EXPECT_EQ(p.process.reported.size(), 3u) << "after listening, the same reason is news again";
}

TEST_F(TcpLinkTest, ABoxThatNamesNoPortIsSaidWithWhatItHolds) {
    startUp();
    form.INP_IP_PORT.setText("abc");
    // Two checks with the same box give one report, which quotes the box and the range 1 to 65535.
    link.listenCheck();
    link.listenCheck();
    EXPECT_EQ(p.process.reported,
              Calls{"The port box holds \"abc\", which is no port (1 to 65535); nothing "
                    "listens."});
}

}  // namespace
}  // namespace orvo::link
