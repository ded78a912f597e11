/*
 * Wraps the spreadsheet handler in a D-Bus DDE server that can leave the bus and come back, and
 * that answers Busy before the spreadsheet sees a call. The server lives in an optional: emptying
 * it leaves the name, and emplacing and starting it serves again, so start() is just a return from
 * absence. Each call first passes answeredBusy, then goes to the spreadsheet through the shared
 * answer helpers.
 */
#include "play.h"

#include "platform/linux/bus_names.h"

namespace orvo::standin {

using platform::linux::DdeAnswer;

Play::Play(QDBusConnection bus, std::string application, platform::linux::DdeHandler& spreadsheet,
           std::ostream* report)
    : bus_(std::move(bus)),
      application_(std::move(application)),
      spreadsheet_(spreadsheet),
      busName_(QString::fromLatin1(platform::linux::busNameFor(application_))),
      report_(report) {}

bool Play::start() {
    return setAbsent(false);
}

bool Play::setAbsent(bool absent) {
    if (absent) {
        server_.reset();  // leaves the name and the object path
        return true;
    }
    if (server_) return true;
    // The server gets this object, not the spreadsheet, so every call passes answeredBusy first.
    server_.emplace(bus_, application_, *this);
    if (server_->start()) return true;
    // A server that failed to start is dropped, so absent() stays true and a later SIGUSR2 can try
    // again.
    server_.reset();
    return false;
}

bool Play::answeredBusy(const std::string& call, const Answer& answer) {
    if (!busy_) return false;
    if (report_) *report_ << "BUSY " << call << std::endl;
    // Answered at once, so the spreadsheet is never called while busy is on.
    answer(DdeAnswer::Busy);
    return true;
}

// A busy program takes nothing: the request never reaches the sheet.
void Play::initiate(const std::string& topic, Answer answer) {
    if (answeredBusy("Initiate " + topic, answer)) return;
    answer(platform::linux::acceptedOrRefused(spreadsheet_.initiate(topic)));
}

void Play::poke(const std::string& topic, const std::string& item, const std::string& data,
                Answer answer) {
    if (answeredBusy("Poke " + topic + " " + item, answer)) return;
    answer(platform::linux::pokeAnswer(spreadsheet_, topic, item, data));
}

void Play::execute(const std::string& topic, const std::string& command, Answer answer) {
    if (answeredBusy("Execute " + topic, answer)) return;
    answer(platform::linux::executeAnswer(spreadsheet_, topic, command));
}

}  // namespace orvo::standin
