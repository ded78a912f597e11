#pragma once
// The client link carried by the hidden label TXT_DDE: the one conversation with the
// spreadsheet program, shared by the poke, the macro command and the connection monitor.
// Each user aims it before use and never relies on what another left: the monitor sets it
// up anew at each tick (its opening is the check that the sheet is there), the records
// keep it open (aim()): an opening per record would cost the bus as much as the pokes.
//
// The opening and the calls do not wait for the spreadsheet: each takes a completion that
// runs when the answer is in, in the order of the calls. So one record's set-up and pokes
// go out together, and the next record's behind them, while the window goes on.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/controls.h"
#include "platform/dde.h"

namespace orvo::excel {

enum class LinkMode { None = 0, Manual = 2 };

using platform::DdeOutcome;
using Completion = platform::DdeClient::Completion;

class DdeLink {
  public:
    DdeLink(Label& TXT_DDE, platform::DdeClient& client) : TXT_DDE_(TXT_DDE), client_(client) {}
    DdeLink(const DdeLink&) = delete;
    DdeLink& operator=(const DdeLink&) = delete;

    // None ends the conversation at once. Manual opens one on LinkTopic; `done` gets
    // Unreachable when no server answers for it (the link then stays closed).
    void setLinkMode(LinkMode mode, Completion done = {});
    // "Application|topic"; false when the text names no application.
    bool setLinkTopic(std::string_view topic);
    // The item of the next poke; cannot fail.
    void setLinkItem(std::string item) { item_ = std::move(item); }
    // The data of the next poke, held as the caption of TXT_DDE; cannot fail.
    void setCaption(std::string text) { TXT_DDE_.setCaption(std::move(text)); }
    // Sends the caption as the value of LinkItem.
    void LinkPoke(Completion done);
    // Sends a command on the topic.
    void LinkExecute(std::string_view command, Completion done);

    // The link set-up: LinkMode 0, LinkTopic, LinkItem "", LinkMode 2, each step
    // attempted; `done` gets the outcome of the opening (Unreachable for a topic that
    // names no application).
    void setUp(std::string_view topic, Completion done);
    // Aims the link at `topic` for the calls that follow: the conversation open on it is
    // kept while its calls are answered (taken or refused); it is set up anew when it is
    // closed or aimed elsewhere, when its opening failed, or once a call on it was busy,
    // not reachable or unanswered (the workbook may have closed, the sheet restarted).
    void aim(std::string_view topic);

  private:
    // The calls after an opening that is known to have failed are not sent: they
    // complete with the opening's outcome.
    bool knownClosed() const { return mode_ == LinkMode::None && !opening_; }
    // The completion of a call of the current conversation: a failure marks it for a new
    // opening.
    Completion watched(Completion done);

    Label& TXT_DDE_;
    platform::DdeClient& client_;
    std::string application_;
    std::string topic_;
    std::string item_;
    LinkMode mode_ = LinkMode::None;
    bool opening_ = false;        // the last opening has not answered yet
    std::uint64_t openings_ = 0;  // openings asked for; only the last one sets the mode
    DdeOutcome closedBecause_ = DdeOutcome::Unreachable;
    std::string aimedAt_;  // the link topic of the last set-up
    bool failed_ = false;  // a call of the current conversation failed
};

}  // namespace orvo::excel
