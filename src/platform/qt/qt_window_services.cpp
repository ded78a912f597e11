#include "platform/qt/qt_window_services.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/qt/qt_text.h"
#include "platform/qt/view_widgets.h"
#include "platform/qt/waiting_list_dialog.h"

namespace orvo::platform::qt {

namespace {

// Message texts break lines with CR LF; Qt breaks them with LF alone.
QString messageText(const std::string& text) {
    return toQt(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A notice's lines may be long runs of codes ("49,50,51,..."), with no blank to break at:
// a zero-width space after each comma lets the box wrap them there, so that all can be read.
QString noticeText(const std::string& text) {
    return messageText(text).replace(QLatin1Char(','), QStringLiteral(",\u200B"));
}

// A box without a title of its own carries the program's name, as on Windows.
QString messageTitle(const std::string& title) {
    return title.empty() ? QGuiApplication::applicationDisplayName() : toQt(title);
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
    return icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon;
}

std::string mapped(const std::function<std::string(const std::string&)>& map,
                   const std::string& path) {
    return map ? map(path) : path;
}

}  // namespace

QString qtFileFilter(const std::string& windowsFilter) {
    const QStringList parts = toQt(windowsFilter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype at = 0; at + 1 < parts.size(); at += 2) {
        QString description = parts[at].trimmed();
        const QString patterns =
            parts[at + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // Qt reads the patterns from the parentheses at the end of the description, apart by
        // blanks: a description that shows them the Windows way, apart by ";", shows them
        // Qt's way instead of twice.
        const QString shownTheWindowsWay = QStringLiteral("(%1)").arg(parts[at + 1]);
        if (patterns.contains(QLatin1Char(' ')) && description.endsWith(shownTheWindowsWay)) {
            description.chop(shownTheWindowsWay.size());
            description = description.trimmed();
        }
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        filters << (description.endsWith(suffix)
                        ? description
                        : QStringLiteral("%1 %2").arg(description, suffix));
    }
    return filters.join(QStringLiteral(";;"));
}

QtWindowServices::QtWindowServices(MainWindowView& view, PathMapping paths)
    : view_(view), paths_(std::move(paths)) {}

QtWindowServices::~QtWindowServices() {
    if (hourglass_) QGuiApplication::restoreOverrideCursor();
}

bool QtWindowServices::show() {
    view_.show();
    return true;
}

bool QtWindowServices::hide() {
    hiddenState_ = windowState();
    view_.hide();
    return true;
}

bool QtWindowServices::isVisible() const {
    return view_.isVisible();
}

// A hidden window keeps its state here. Given to Qt, the state would make the next show
// map the window minimised, an icon that the window manager restores only when asked,
// while the program shows the window to have it in front.
bool QtWindowServices::setWindowState(WindowState state) {
    if (!view_.isVisible()) {
        hiddenState_ = state;
        return true;
    }
    const Qt::WindowStates current = view_.windowState();
    view_.setWindowState(state == WindowState::Minimised ? current | Qt::WindowMinimized
                                                         : current & ~Qt::WindowMinimized);
    return true;
}

WindowState QtWindowServices::windowState() const {
    if (!view_.isVisible()) return hiddenState_;
    return view_.windowState().testFlag(Qt::WindowMinimized) ? WindowState::Minimised
                                                             : WindowState::Normal;
}

bool QtWindowServices::setShowInTaskList(bool shown) {
    view_.setInTaskBar(shown);
    return true;
}

bool QtWindowServices::showsInTaskList() const {
    return view_.inTaskBar();
}

bool QtWindowServices::setFocus(Control& control) {
    QWidget* widget = view_.widgetFor(control);
    if (!widget || !widget->isEnabled() || !widget->isVisibleTo(&view_)) return false;
    // As on Windows, the focus brings the window it belongs to to the front.
    if (view_.isVisible()) view_.activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

MessageResult QtWindowServices::messageBox(const std::string& text, const std::string& title,
                                           MessageButtons buttons, MessageIcon icon) {
    const bool yesNo = buttons == MessageButtons::YesNo;
    QMessageBox box(qtIcon(icon), messageTitle(title), messageText(text),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, &view_);
    box.setTextFormat(Qt::PlainText);
    if (yesNo) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    const int answer = box.exec();
    if (!yesNo) return MessageResult::Ok;
    return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
}

void QtWindowServices::showNotice(const std::string& text, const std::string& title,
                                  MessageIcon icon, std::function<void()> closed) {
    auto* box = new QMessageBox(qtIcon(icon), messageTitle(title), noticeText(text),
                                QMessageBox::Ok, &view_);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] {
        if (closed) closed();
    });
    box->show();
}

std::optional<std::string> QtWindowServices::inputBox(const std::string& prompt,
                                                      const std::string& title,
                                                      const std::string& defaultText) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(&view_, messageTitle(title), toQt(prompt),
                                                 QLineEdit::Normal, toQt(defaultText), &accepted);
    if (!accepted) return std::nullopt;
    return fromQt(answer);
}

std::string QtWindowServices::openFileDialog(const std::string& filter,
                                             const std::string& initialFolder) {
    const QString folder =
        QFile::decodeName(QByteArray::fromStdString(mapped(paths_.toLocal, initialFolder)));
    const QString chosen =
        QFileDialog::getOpenFileName(&view_, QString(), folder, qtFileFilter(filter));
    if (chosen.isEmpty()) return {};
    return mapped(paths_.toWindows, QFile::encodeName(chosen).toStdString());
}

WaitingListChoice QtWindowServices::waitingListDialog(const std::vector<WaitingListRow>& rows,
                                                      bool setAsideAllowed,
                                                      const HistoryView& history) {
    WaitingListDialog dialog(rows, setAsideAllowed, view_.twipsPerPixelX(), &view_, history);
    dialog.exec();
    return dialog.choice();
}

void QtWindowServices::doEvents() {
    QCoreApplication::processEvents();
}

double QtWindowServices::twipsPerPixelX() const {
    return view_.twipsPerPixelX();
}

// One screen-wide pointer, as on Windows: setting the hourglass twice needs one reset.
void QtWindowServices::setMousePointer(MousePointer pointer) {
    const bool hourglass = pointer == MousePointer::Hourglass;
    if (hourglass == hourglass_) return;
    if (hourglass) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    hourglass_ = hourglass;
}

}  // namespace orvo::platform::qt
