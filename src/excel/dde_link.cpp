/*
 * Drives the one DDE conversation through platform::DdeClient. Every opening bumps openings_, and
 * each completion captures that count. So an answer from an older opening still reaches its own
 * caller, but it no longer sets the mode or marks the link failed. setUp runs the four steps of a
 * fresh opening. aim keeps an open or opening conversation as long as its topic is unchanged and
 * none of its calls has failed.
 */
#include "excel/dde_link.h"

namespace orvo::excel {

void DdeLink::setLinkMode(LinkMode mode, Completion done) {
    // The count and flags are reset before anything else, so any answer still due from an earlier
    // opening is stale from here on.
    ++openings_;
    opening_ = false;
    failed_ = false;
    mode_ = LinkMode::None;
    closedBecause_ = DdeOutcome::Unreachable;
    if (mode == LinkMode::None) {
        client_.terminate();
        if (done) done(DdeOutcome::Accepted);
        return;
    }
    if (application_.empty()) {
        if (done) done(DdeOutcome::Unreachable);
        return;
    }
    opening_ = true;
    client_.initiate(application_, topic_,
                     [this, opening = openings_, done = std::move(done)](DdeOutcome outcome) {
                         // Only the newest opening records its mode and outcome; knownClosed() and
                         // later calls rely on these.
                         if (opening == openings_) {
                             opening_ = false;
                             mode_ = outcome == DdeOutcome::Accepted ? LinkMode::Manual
                                                                     : LinkMode::None;
                             closedBecause_ = outcome;
                         }
                         if (done) done(outcome);
                     });
}

bool DdeLink::setLinkTopic(std::string_view topic) {
    const auto bar = topic.find('|');
    // A leading bar names an empty application, which counts as none; the Manual opening that
    // follows then reports Unreachable.
    if (bar == std::string_view::npos || bar == 0) {
        application_.clear();
        topic_.clear();
        return false;
    }
    application_.assign(topic.substr(0, bar));
    topic_.assign(topic.substr(bar + 1));
    return true;
}

void DdeLink::LinkPoke(Completion done) {
    // While an opening is still out, calls go to the client at once and are answered after it.
    if (knownClosed()) return done(closedBecause_);
    client_.poke(item_, TXT_DDE_.caption(), watched(std::move(done)));
}

void DdeLink::LinkExecute(std::string_view command, Completion done) {
    if (knownClosed()) return done(platform::unsentExecute(closedBecause_));
    client_.execute(command, watched(std::move(done)));
}

Completion DdeLink::watched(Completion done) {
    return [this, opening = openings_, done = std::move(done)](DdeOutcome outcome) {
        // Only the sheet's own answer, taken or refused, says that the conversation stands.
        const bool stands = outcome == DdeOutcome::Accepted || outcome == DdeOutcome::Refused;
        if (!stands && opening == openings_) failed_ = true;
        if (done) done(outcome);
    };
}

void DdeLink::setUp(std::string_view topic, Completion done) {
    aimedAt_.assign(topic);
    setLinkMode(LinkMode::None);
    setLinkTopic(topic);
    setLinkItem({});
    setLinkMode(LinkMode::Manual, std::move(done));
}

void DdeLink::aim(std::string_view topic) {
    const bool open = mode_ == LinkMode::Manual || opening_;
    // The topic is compared exactly, so a change of case alone causes a new set-up.
    if (open && !failed_ && topic == aimedAt_) return;
    setUp(topic, {});
}

}  // namespace orvo::excel
