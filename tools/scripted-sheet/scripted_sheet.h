#pragma once
// A spreadsheet program for tests, on the D-Bus session bus: it serves a DDE application
// name and answers every Initiate, Poke and Execute as its script says, after the delay
// the script gives the call. As a real sheet does, it works through its calls one at a
// time in the order they came (see AnswerQueue), unless told to answer them in parallel,
// when answers may leave in another order than the calls came. While "busy" it answers
// every call org.orvo.dde.Error.Busy at once, in its turn. It takes any topic and item,
// and writes one line per call it took, in order, as it takes it, to its log:
//   <n> TAB <method> TAB <topic> TAB <item> TAB <data> TAB <answer>
// <n> counts calls from 1; the item is empty for Initiate and Execute, the data (the
// poked bytes or the command) empty for Initiate; <answer> is accept, refuse, never or
// the error name. Backslash, TAB, line breaks and other control bytes are written as
// \\, \t, \n, \r and \xNN, so a line is always one call.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>
#include <map>
#include <ostream>
#include <string>

#include "answer_queue.h"
#include "script.h"

namespace orvo::scripted_sheet {

class ScriptedSheet final : public QDBusVirtualObject {
  public:
    ScriptedSheet(QDBusConnection bus, const std::string& application, Script script,
                  std::ostream* log, AnswerQueue::Order order = AnswerQueue::Order::Serial);
    ~ScriptedSheet() override { leave(); }
    ScriptedSheet(const ScriptedSheet&) = delete;
    ScriptedSheet& operator=(const ScriptedSheet&) = delete;

    // Publishes the object and takes the bus name; false when the bus refuses either.
    bool serve();
    // Leaves the bus name and the object, as a program that closes its document does:
    // calls on their way to it are answered by the bus library (an unknown object).
    void leave();
    bool serving() const { return serving_; }
    const QString& busName() const { return busName_; }
    // While busy, every call is answered busy, whatever the script says.
    void setBusy(bool busy) { busy_ = busy; }
    bool busy() const { return busy_; }
    // A call answered "never" hangs a sheet that takes its calls one at a time: the calls
    // behind it are answered only after this.
    void release();
    bool hung() const { return queue_.hung(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

  private:
    struct Reply {
        QDBusConnection connection;
        QDBusMessage message;
    };

    void note(const QDBusMessage& message, const Answer& answer);
    // Sends the answers due now and waits for the next one.
    void sendDue();

    QDBusConnection bus_;
    QString busName_;
    Script script_;
    std::ostream* log_;
    bool serving_ = false;
    bool busy_ = false;
    int calls_ = 0;
    std::map<QString, int> callsOf_;  // by method
    AnswerQueue queue_;
    std::map<int, Reply> replies_;  // by call number, until they leave
    QTimer timer_;                  // the next answer's departure
};

// Writes `bytes` with backslash, TAB, line breaks and control bytes escaped.
std::string escaped(const std::string& bytes);

}  // namespace orvo::scripted_sheet
