#include "platform/linux/dbus_dde_source.h"

#include "core/text.h"
#include "platform/linux/dde_bus.h"

namespace orvo::platform {

DbusDdeSource::DbusDdeSource() : bus_(dde_bus::sessionBus()) {}

DbusDdeSource::DbusDdeSource(QDBusConnection bus) : bus_(std::move(bus)) {}

DbusDdeSource::~DbusDdeSource() = default;

bool DbusDdeSource::serve(std::string_view application, std::string_view topic) {
    server_.reset();
    topic_ = topic;
    auto server =
        std::make_unique<DbusDdeServer>(bus_, application, static_cast<DdeHandler&>(*this));
    if (!server->start()) return false;
    server_ = std::move(server);
    return true;
}

bool DbusDdeSource::initiate(const std::string& topic) {
    return equalsNoCase(topic, topic_);
}

bool DbusDdeSource::poke(const std::string&, const std::string&, const std::string&) {
    return false;
}

bool DbusDdeSource::execute(const std::string& topic, const std::string& command) {
    if (!equalsNoCase(topic, topic_)) return false;
    return takeExecute(command);
}

}  // namespace orvo::platform
