#include "platform/qt/qt_shell.h"

#include <QByteArrayList>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <span>
#include <utility>

#include "platform/qt/qt_text.h"
#include "platform/qt/view_widgets.h"
#include "platform/tray_marks.h"
#include "shell/tray_messages.h"

namespace orvo::platform::qt {

namespace {

// "Invalid procedure call or argument", the error of an "open" with a malformed target.
const ShellError kMalformedTarget{5, "Invalid procedure call or argument"};

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// Each part is percent-encoded as it stands, except that a "%" already written as an
// escape ("%20") stays one; any other "%" is a percent sign.
QByteArray encoded(const QString& part, const QByteArray& keep = {}) {
    QByteArray out;
    for (qsizetype at = 0; at < part.size(); ++at) {
        if (part[at] == QLatin1Char('%') && at + 2 < part.size() && isHexDigit(part[at + 1]) &&
            isHexDigit(part[at + 2])) {
            out += part.mid(at, 3).toLatin1();
            at += 2;
        } else {
            out += QUrl::toPercentEncoding(part.mid(at, 1), keep);
        }
    }
    return out;
}

// "mailto:" followed by the address and, after "?", fields "name=value" joined by "&".
QUrl mailUrl(const QString& link) {
    const qsizetype question = link.indexOf(QLatin1Char('?'));
    QByteArray url = "mailto:" + encoded(link.left(question), "@,+");
    if (question >= 0) {
        QByteArrayList fields;
        for (const QString& field : link.mid(question + 1).split(QLatin1Char('&'))) {
            const qsizetype equals = field.indexOf(QLatin1Char('='));
            fields << (equals < 0
                           ? encoded(field)
                           : encoded(field.left(equals)) + '=' + encoded(field.mid(equals + 1)));
        }
        url += '?' + fields.join('&');
    }
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

// "C:\...", "\folder\..." or a path without any scheme.
bool isFilePath(const QString& target) {
    if (target.startsWith(QLatin1Char('\\')) || target.startsWith(QLatin1Char('/'))) return true;
    if (target.size() >= 2 && target[0].isLetter() && target[1] == QLatin1Char(':')) return true;
    return QUrl(target).scheme().isEmpty();
}

QIcon trayIconPicture(TrayMarks marks) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QImage picture = svgPixmap(QStringLiteral("tray"), QSize(size, size))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
        // ARGB32 rows are whole 32-bit pixels with no padding: the picture is one span.
        auto* pixels = reinterpret_cast<std::uint32_t*>(picture.bits());
        paintTrayMarks(std::span(pixels, static_cast<std::size_t>(size) * size), size, marks);
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

}  // namespace

QUrl shellUrl(std::string_view target,
              const std::function<std::string(const std::string&)>& toLocalPath) {
    const QString text = toQt(target);
    if (text.trimmed().isEmpty()) return {};
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return mailUrl(text.mid(7));
    if (isFilePath(text)) {
        const std::string path =
            toLocalPath ? toLocalPath(std::string(target)) : std::string(target);
        return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
    }
    return QUrl(text, QUrl::TolerantMode);
}

QtShell::QtShell(F_MAIN& form, QWidget& window, const WindowServices& services,
                 std::function<std::string(const std::string&)> toLocalPath)
    : form_(form), window_(window), services_(services), toLocalPath_(std::move(toLocalPath)) {
    for (std::size_t marks = 0; marks < kTrayMarkKinds; ++marks)
        icons_[marks] = trayIconPicture(static_cast<TrayMarks>(marks));
    tray_.setIcon(icons_[0]);
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &tray_,
                     [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(reason); });
}

// The icon "handles" are the places of the pictures, counted from 1 so that none is 0.
TrayHandles QtShell::trayHandles(TrayMarks marks) const {
    return {0, static_cast<std::uint32_t>(marks) + 1};
}

void QtShell::show(const TrayRecord& record) {
    if (record.hIcon >= 1 && record.hIcon <= kTrayMarkKinds)
        tray_.setIcon(icons_[record.hIcon - 1]);
    tray_.setToolTip(toQt(record.tip()));
}

bool QtShell::trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Without a notification area the shell refuses the icon, and the refresh adds it once one
// has started.
bool QtShell::notifyIconAdd(const TrayRecord& record) {
    if (tray_.isVisible() || !trayAvailable()) return false;
    show(record);
    tray_.show();
    return true;
}

bool QtShell::notifyIconDelete(const TrayRecord&) {
    if (!tray_.isVisible()) return false;
    tray_.hide();
    return true;
}

bool QtShell::notifyIconModify(const TrayRecord& record) {
    if (!tray_.isVisible()) return false;
    show(record);
    return true;
}

std::optional<ShellError> QtShell::open(std::string_view target) {
    const QUrl url = shellUrl(target, toLocalPath_);
    if (!url.isValid() || url.isEmpty()) return kMalformedTarget;
    // As on Windows, a target that nothing can open fails without a word.
    QDesktopServices::openUrl(url);
    return std::nullopt;
}

bool QtShell::setWindowTopmost() {
    changeWindowFlags(window_, window_.windowFlags() | Qt::WindowStaysOnTopHint);
    window_.show();
    window_.raise();
    window_.activateWindow();
    return true;
}

void QtShell::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    int message = 0;
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            message = shell::kLeftButtonDown;
            break;
        case QSystemTrayIcon::DoubleClick:
            message = shell::kLeftButtonDoubleClick;
            break;
        case QSystemTrayIcon::Context:
            message = shell::kRightButtonDown;
            break;
        case QSystemTrayIcon::MiddleClick:
            message = shell::kMiddleButtonDown;
            break;
        case QSystemTrayIcon::Unknown:
            return;
    }
    form_.pichook.mouseMove(kLeftButton, 0,
                            static_cast<float>(message * services_.twipsPerPixelX()), 0);
}

}  // namespace orvo::platform::qt
