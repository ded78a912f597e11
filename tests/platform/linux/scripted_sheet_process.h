#pragma once
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace orvo::testing {

// The scripted sheet (orvo-scripted-sheet) as its own program, serving the application
// "Scripted" on the test's bus with `script` (its options --answer and --delay), and
// ended with the test.
class ScriptedSheetProcess {
  public:
    explicit ScriptedSheetProcess(const QStringList& script) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(ORVO_SCRIPTED_SHEET),
                       QStringList{"--application", "Scripted", "--log", logPath()} + script);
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
