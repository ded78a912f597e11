#pragma once
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

namespace orvo::testing {

// The scripted sheet (orvo-scripted-sheet) as its own program, serving the application
// "Scripted" on the test's bus with `script` (its options --answer and --delay), and
// ended with the test. With `user`, it runs as that user (the test must be root).
class ScriptedSheetProcess {
  public:
    explicit ScriptedSheetProcess(const QStringList& script,
                                  std::optional<unsigned> user = std::nullopt) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList sheet =
            QStringList{"--application", "Scripted", "--log", logPath()} + script;
        if (!user) {
            process_.start(QStringLiteral(ORVO_SCRIPTED_SHEET), sheet);
            return;
        }
        // Its log is written in a folder of that user.
        if (::chown(folder_.path().toLocal8Bit().constData(), *user, *user) != 0) return;
        const QString id = QString::number(*user);
        process_.start(QStringLiteral("setpriv"),
                       QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups",
                                   QStringLiteral(ORVO_SCRIPTED_SHEET)} +
                           sheet);
    }
    ~ScriptedSheetProcess() {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    bool ready() {
        return process_.waitForReadyRead(5000) && process_.readLine().startsWith("READY");
    }
    // The method of every call the sheet took, in order.
    std::vector<std::string> methods() const {
        std::vector<std::string> methods;
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) return methods;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() == 6) methods.push_back(fields[1].toStdString());
        }
        return methods;
    }

  private:
    QString logPath() const { return folder_.filePath(QStringLiteral("calls.log")); }

    QTemporaryDir folder_;
    QProcess process_;
};

}  // namespace orvo::testing
