#pragma once
// DDE: the client end of a conversation (the hidden label TXT_DDE) and the window as a
// DDE source. Application, topic and item names compare without regard to case.

#include <functional>
#include <string>
#include <string_view>

#include "core/signal.h"

namespace orvo::platform {

class DdeClient {
public:
    virtual ~DdeClient() = default;

    // Opens a conversation with a server of that application and topic; ends any
    // conversation that was open. False when no server answers for the topic.
    virtual bool initiate(std::string_view application, std::string_view topic) = 0;
    // Ends the current conversation, if any.
    virtual void terminate() = 0;
    // Sends `data` (CF_TEXT) as the new value of `item`; false when refused or not connected.
    virtual bool poke(std::string_view item, std::string_view data) = 0;
    // Sends a command string on the topic; false when refused or not connected.
    virtual bool execute(std::string_view command) = 0;
};

class DdeSource {
public:
    virtual ~DdeSource() = default;

    // Accepts conversations under `application` on `topic`, besides the application names
    // served already (all of them on that one topic); false when that cannot be set up.
    virtual bool serve(std::string_view application, std::string_view topic) = 0;
    // Asks the program that serves `application` to show its window; false when none
    // answers or this platform has no way to ask.
    virtual bool askToShowWindow(std::string_view application) = 0;

    // Takes an Execute from a client, with its command string cut at its first NUL. True
    // when the command went where it is meant to go (the client is answered "processed"),
    // false when it was lost (answered "not processed").
    std::function<bool(const std::string& command)> onExecute;

    // Another copy of the program asked this one to show its window.
    Signal<> onShowWindow;

protected:
    // A command that nothing takes is not processed.
    bool takeExecute(const std::string& command) const { return onExecute && onExecute(command); }
};

}  // namespace orvo::platform
