#pragma once
// The client link carried by the hidden label TXT_DDE: the one conversation with the
// spreadsheet program, shared by the poke, the macro command and the connection monitor.
// Each user re-aims it with setUp() before use and never relies on what another left.

#include <string>
#include <string_view>

#include "core/controls.h"
#include "platform/dde.h"

namespace orvo::excel {

enum class LinkMode { None = 0, Manual = 2 };

class DdeLink {
  public:
    DdeLink(Label& TXT_DDE, platform::DdeClient& client) : TXT_DDE_(TXT_DDE), client_(client) {}
    DdeLink(const DdeLink&) = delete;
    DdeLink& operator=(const DdeLink&) = delete;

    // None ends the conversation; Manual opens one on LinkTopic and fails when no server
    // answers for it (the link then stays closed).
    bool setLinkMode(LinkMode mode);
    // "Application|topic"; false when the text names no application.
    bool setLinkTopic(std::string_view topic);
    // The item of the next poke; cannot fail.
    void setLinkItem(std::string item) { item_ = std::move(item); }
    // The data of the next poke, held as the caption of TXT_DDE; cannot fail.
    void setCaption(std::string text) { TXT_DDE_.setCaption(std::move(text)); }
    // Sends the caption as the value of LinkItem; false when refused or not connected.
    bool LinkPoke();
    // Sends a command on the topic; false when refused or not connected.
    bool LinkExecute(std::string_view command);

    // The link set-up: LinkMode 0, LinkTopic, LinkItem "", LinkMode 2, each step
    // attempted; true when all of them succeeded.
    bool setUp(std::string_view topic);

    // Marks the link as taken for one sequence of set-up and calls. A DDE call may let
    // window events run; the connection monitor skips its tick rather than re-aim the
    // link in the middle of someone else's sequence.
    class Use {
      public:
        explicit Use(DdeLink& link) : link_(link) { ++link_.users_; }
        ~Use() { --link_.users_; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

      private:
        DdeLink& link_;
    };
    bool inUse() const { return users_ > 0; }

  private:
    Label& TXT_DDE_;
    platform::DdeClient& client_;
    std::string application_;
    std::string topic_;
    std::string item_;
    LinkMode mode_ = LinkMode::None;
    int users_ = 0;
};

}  // namespace orvo::excel
