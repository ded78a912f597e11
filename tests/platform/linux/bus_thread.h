#pragma once
// A connection to the session bus served by a thread of its own. The DDE client blocks
// its thread while it waits for an answer, so a server under test must run elsewhere.

#include <QDBusConnection>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/linux/dbus_dde_server.h"

namespace orvo::testing {

class BusThread {
  public:
    BusThread();
    ~BusThread();  // disconnects: servers on it leave the bus
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    // Runs `work` on the thread and waits for it.
    void run(const std::function<void()>& work);
    QDBusConnection bus() const { return QDBusConnection(name_); }

  private:
    QString name_;
    std::unique_ptr<QObject> context_;  // lives on the thread; deleted after it ends
    QThread thread_;
};

// A DDE handler that serves chosen topics, accepts or refuses pokes and commands, and
// records every request as "Initiate topic", "Poke topic item data", "Execute topic cmd".
class RecordingHandler : public platform::linux::DdeHandler {
  public:
    explicit RecordingHandler(std::vector<std::string> topics) : topics_(std::move(topics)) {}

    bool serves(const std::string& topic) override { return served(topic); }
    bool initiate(const std::string& topic) override {
        return record("Initiate " + topic) && served(topic);
    }
    // Reached only for a topic served.
    bool poke(const std::string& topic, const std::string& item, const std::string& data) override {
        return record("Poke " + topic + " " + item + " " + data) && acceptPokes;
    }
    bool execute(const std::string& topic, const std::string& command) override {
        return record("Execute " + topic + " " + command) && acceptCommands;
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::atomic<bool> acceptPokes = true;
    std::atomic<bool> acceptCommands = true;

    // The topic is no longer served, as a workbook that was closed.
    void close(const std::string& topic) {
        std::lock_guard lock(mutex_);
        std::erase_if(topics_, [&topic](const std::string& t) { return equalsNoCase(t, topic); });
    }

  private:
    bool record(std::string request) {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        return true;
    }
    bool served(const std::string& topic) const {
        std::lock_guard lock(mutex_);
        for (const std::string& t : topics_) {
            if (equalsNoCase(t, topic)) return true;
        }
        return false;
    }

    std::vector<std::string> topics_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// A DbusDdeServer for `application` with `handler`, on a BusThread of its own.
class ThreadedServer {
  public:
    ThreadedServer(std::string_view application, platform::linux::DdeHandler& handler);
    ~ThreadedServer() { stop(); }
    bool started() const { return started_; }
    bool ownsName();
    // Ends the server and its connection, as when its program ends.
    void stop();

  private:
    std::unique_ptr<BusThread> thread_;
    std::unique_ptr<platform::linux::DbusDdeServer> server_;
    bool started_ = false;
};

}  // namespace orvo::testing
