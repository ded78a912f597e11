#pragma once
// A spreadsheet program for tests, on the D-Bus session bus: it serves a DDE application
// name and answers every Initiate, Poke and Execute as its script says, after the delay
// the script gives the method, so that answers may leave in another order than the calls
// came. It takes any topic and item, and writes one line per call it took, in order, to
// its log:
//   <n> TAB <method> TAB <topic> TAB <item> TAB <data> TAB <answer>
// <n> counts calls from 1; the item is empty for Initiate and Execute, the data (the
// poked bytes or the command) empty for Initiate; <answer> is accept, refuse, never or
// the error name. Backslash, TAB, line breaks and other control bytes are written as
// \\, \t, \n, \r and \xNN, so a line is always one call.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <map>
#include <ostream>
#include <string>

#include "script.h"

namespace orvo::scripted_sheet {

class ScriptedSheet final : public QDBusVirtualObject {
  public:
    ScriptedSheet(QDBusConnection bus, const std::string& application, Script script,
                  std::ostream* log);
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

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

  private:
    void note(const QDBusMessage& message, const Answer& answer);

    QDBusConnection bus_;
    QString busName_;
    Script script_;
    std::ostream* log_;
    bool serving_ = false;
    int calls_ = 0;
    std::map<QString, int> callsOf_;  // by method
};

// Writes `bytes` with backslash, TAB, line breaks and control bytes escaped.
std::string escaped(const std::string& bytes);

}  // namespace orvo::scripted_sheet
