#include "excel/dde_link.h"

namespace orvo::excel {

bool DdeLink::setLinkMode(LinkMode mode) {
    if (mode == LinkMode::None) {
        client_.terminate();
        mode_ = LinkMode::None;
        return true;
    }
    if (application_.empty()) return false;
    mode_ = client_.initiate(application_, topic_) ? LinkMode::Manual : LinkMode::None;
    return mode_ == LinkMode::Manual;
}

bool DdeLink::setLinkTopic(std::string_view topic) {
    const auto bar = topic.find('|');
    if (bar == std::string_view::npos || bar == 0) {
        application_.clear();
        topic_.clear();
        return false;
    }
    application_.assign(topic.substr(0, bar));
    topic_.assign(topic.substr(bar + 1));
    return true;
}

bool DdeLink::LinkPoke() {
    return mode_ == LinkMode::Manual && client_.poke(item_, TXT_DDE_.caption());
}

bool DdeLink::LinkExecute(std::string_view command) {
    return mode_ == LinkMode::Manual && client_.execute(command);
}

bool DdeLink::setUp(std::string_view topic) {
    bool ok = setLinkMode(LinkMode::None);
    ok = setLinkTopic(topic) && ok;
    setLinkItem({});
    ok = setLinkMode(LinkMode::Manual) && ok;
    return ok;
}

}  // namespace orvo::excel
