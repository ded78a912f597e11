// The Qt window services and shell, offscreen: dialogs answer as the user would, tray
// messages reach the window model, and "open" targets become proper URLs.

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/f_main.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_window_services.h"
#include "platform/qt/waiting_list_dialog.h"
#include "platform/tray_marks.h"
#include "platform/window_layout.h"

using namespace orvo;
using namespace orvo::platform;
using namespace orvo::platform::qt;

namespace {

// Runs `act` on the dialog that the next modal wait brings up.
template <typename Dialog>
void whenDialogOpens(std::function<void(Dialog*)> act) {
    // The zero-delay single shot runs only once the event loop turns again, which happens inside
    // the modal wait that the next dialog call starts. The helper must therefore be called before
    // the blocking call that opens the dialog, not after it.
    QTimer::singleShot(0, qApp, [act] {
        // activeModalWidget gives the topmost modal widget, and qobject_cast turns it into null if
        // it is some other kind of dialog. QVERIFY then records the failure and returns from the
        // lambda, so act is not called.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        act(dialog);
    });
}

}  // namespace

// Receives the URLs that the "open" action hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    // Collects the URLs in the order they arrive; the test reads the count and the first entry.
    QList<QUrl> urls;

  public Q_SLOTS:
    // The slot is found by name: setUrlHandler is given the string "open", so renaming this slot
    // breaks the routing.
    void open(const QUrl& url) { urls << url; }
};

// QtTest runs each private slot as a test, with init before it and cleanup after it, so every test
// starts from a fresh form, view and services. Each slot with the _data suffix supplies rows, and
// the test of the same name runs once per row.
class QtPlatformTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();

    void windowsFilterBecomesQtFilter_data();
    void windowsFilterBecomesQtFilter();
    void mailLinkIsEncoded_data();
    void mailLinkIsEncoded();
    void otherTargetsBecomeUrls();
    void openHandsTheUrlToTheDesktop();
    void trayMessagesReachTheHiddenPicture_data();
    void trayMessagesReachTheHiddenPicture();
    void trayIconNeedsANotificationArea();
    void trayIconCarriesItsMarks();
    void topmostWindowStaysInSight();
    void taskListAndWindowState();
    void focusGoesToTheBoundWidget();
    void messageBoxAnswers_data();
    void messageBoxAnswers();
    void noticeReturnsAtOnceAndReportsClosing();
    void longCodesLineWrapsInTheNotice();
    void inputBoxAnswersOrCancels_data();
    void inputBoxAnswersOrCancels();
    void openFileDialogMapsPaths();
    void openFileDialogOffersEveryEntryExcelFirst();
    void waitingListShowsTheRowsAndAnswersTheButton_data();
    void waitingListShowsTheRowsAndAnswersTheButton();
    void waitingListSetAsideNeedsTheSettings();
    void mousePointerIsOneSetting();

  private:
    // All three are owned here so that init and cleanup can rebuild them per test; the view refers
    // to the form, and the services refer to the view.
    std::unique_ptr<F_MAIN> form_;
    std::unique_ptr<MainWindowView> view_;
    std::unique_ptr<QtWindowServices> services_;
};

// The order matters: each object is built on a reference to the one made before it.
void QtPlatformTest::init() {
    form_ = std::make_unique<F_MAIN>();
    view_ = std::make_unique<MainWindowView>(*form_);
    services_ = std::make_unique<QtWindowServices>(*view_);
}

// The objects are destroyed in reverse order, so nothing outlives the object it refers to.
void QtPlatformTest::cleanup() {
    services_.reset();
    view_.reset();
    form_.reset();
}

// A Windows filter is a list of description|patterns pairs; the Qt form is "description
// (patterns)" joined by ";;", with ";" between patterns becoming a space. For example,
// "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)". Patterns already listed in parentheses are
// rewritten in place rather than appended again, while other parenthesised words stay and the
// patterns are appended after them.
void QtPlatformTest::windowsFilterBecomesQtFilter_data() {
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("qt");
    QTest::newRow("workbooks") << "Excel Files (*.xl*)|*.xl*"
                               << "Excel Files (*.xl*)";
    QTest::newRow("patterns not named") << "Text|*.txt;*.csv"
                                        << "Text (*.txt *.csv)";
    QTest::newRow("two entries") << "A|*.a|B (*.b)|*.b"
                                 << "A (*.a);;B (*.b)";
    QTest::newRow("patterns shown the Windows way")
        << "Spreadsheets (*.xls;*.xlsx;*.xlsm;*.ods)|*.xls;*.xlsx;*.xlsm;*.ods"
        << "Spreadsheets (*.xls *.xlsx *.xlsm *.ods)";
    QTest::newRow("other words in parentheses stay") << "Text (tab separated)|*.txt;*.tab"
                                                     << "Text (tab separated) (*.txt *.tab)";
}

// QFETCH reads the current row's columns by name; each row is one comparison of qtFileFilter's
// output.
void QtPlatformTest::windowsFilterBecomesQtFilter() {
    QFETCH(QString, windows);
    QFETCH(QString, qt);
    QCOMPARE(qtFileFilter(windows.toStdString()), qt);
}

// The first row has runs of spaces and a body with trailing spaces. The second has '%', '+' and
// '#', which all mean something in a URL, and a body holding "%41", which is already a valid
// escape.
void QtPlatformTest::mailLinkIsEncoded_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::newRow("support request")
        << "Request DDE Support :Orvo DDE Excel (plugin)   Version: 1.0Q_Line2"
        << "Your Question:    ";
    QTest::newRow("plus, percent and hash") << "50% + 1 #2"
                                            << "a%41b";
}

void QtPlatformTest::mailLinkIsEncoded() {
    QFETCH(QString, subject);
    QFETCH(QString, body);
    // The raw mailto string keeps its spaces and special characters unescaped, and goes through
    // Latin-1 into the std::string that shellUrl takes.
    const std::string link = ("mailto:support@orvo.example?subject=" + subject + "&body=" + body)
                                 .toLatin1()
                                 .toStdString();

    // No path mapping is passed, since a mailto target names no file.
    const QUrl url = shellUrl(link, {});

    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), QStringLiteral("support@orvo.example"));
    const QByteArray encoded = url.toEncoded();
    // The encoded form must contain neither a raw space nor a '+', so spaces are percent-escaped
    // and the literal '+' in the second subject is escaped too; the encoded text is printed when
    // the check fails.
    QVERIFY2(!encoded.contains(' ') && !encoded.contains('+'), encoded.constData());
    const QUrlQuery query(url);
    // Fully decoded, the subject comes back exactly as typed, so '%' and '#' survive the round
    // trip and '#' is not taken as the start of a fragment.
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
    // "%41" was written as an escape and stays one.
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
             QString(body).replace(QStringLiteral("%41"), QStringLiteral("A")));
}

// A web address passes through shellUrl unchanged.
void QtPlatformTest::otherTargetsBecomeUrls() {
    const QUrl manual = shellUrl("https://www.orvo.example/manuals/Orvo_DDE_over_Ethernet.pdf", {});
    QCOMPARE(manual.toString(),
             QStringLiteral("https://www.orvo.example/manuals/Orvo_DDE_over_Ethernet.pdf"));

    // This mapping knows one Windows path and returns an empty string for any other; the drive
    // path goes through it and becomes a file URL.
    const auto toLocal = [](const std::string& path) {
        return path == "C:\\Docs\\Manual.pdf" ? std::string("/srv/drive_c/Docs/Manual.pdf")
                                              : std::string();
    };
    QCOMPARE(shellUrl("C:\\Docs\\Manual.pdf", toLocal),
             QUrl::fromLocalFile("/srv/drive_c/Docs/Manual.pdf"));

    // An empty or blank target gives an invalid URL; open reports that case as an error, as the
    // next test shows.
    QVERIFY(!shellUrl("", {}).isValid());
    QVERIFY(!shellUrl("   ", {}).isValid());
}

// Registering the catcher routes mailto URLs to it instead of to a mail program, so the test sees
// exactly what open hands to the desktop.
void QtPlatformTest::openHandsTheUrlToTheDesktop() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QtShell shell(*form_, *view_, *services_);

    // open returns an empty optional on success and a ShellError otherwise.
    QVERIFY(!shell.open("mailto:support@orvo.example?subject=Hello there&body=Hi"));
    const std::optional<ShellError> malformed = shell.open("");

    // The handler is removed before the checks: a failing QCOMPARE returns at once, and the
    // handler would otherwise keep pointing at the local catcher after it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.urls.size(), 1);
    // Only the valid target reached the desktop, with its space sent as %20.
    QCOMPARE(catcher.urls[0].toEncoded(),
             QByteArray("mailto:support@orvo.example?subject=Hello%20there&body=Hi"));
    QVERIFY(malformed);
    // The empty target yields error number 5.
    QCOMPARE(malformed->number, 5L);
}

// Each activation reason is paired with the message number that the shell must deliver to the
// hidden picture.
void QtPlatformTest::trayMessagesReachTheHiddenPicture_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("message");
    QTest::newRow("left press") << QSystemTrayIcon::Trigger << 513;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << 515;
    QTest::newRow("right press") << QSystemTrayIcon::Context << 516;
    QTest::newRow("middle press") << QSystemTrayIcon::MiddleClick << 519;
}

void QtPlatformTest::trayMessagesReachTheHiddenPicture() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, message);
    QtShell shell(*form_, *view_, *services_);
    QList<double> messages;
    // The handler expects button 1, no shift keys and y of 0. The message number travels in x,
    // scaled by twips per pixel, so dividing and rounding recovers it; at 15 twips per pixel,
    // message 513 arrives as x = 7695.
    form_->pichook.onMouseMove.connect([&](int button, int shift, float x, float y) {
        QCOMPARE(button, 1);
        QCOMPARE(shift, 0);
        QCOMPARE(y, 0.0f);
        messages << qRound(x / services_->twipsPerPixelX());
    });

    // Emitting activated by hand stands for the user's click; no notification area is needed for
    // this.
    Q_EMIT shell.trayIcon().activated(reason);

    // Exactly one message is delivered per activation.
    QCOMPARE(messages, QList<double>{double(message)});
}

// Offscreen there is no notification area: the shell refuses the icon, and the refresh
// keeps trying. (The icon on a real notification area is exercised by tests/e2e.)
void QtPlatformTest::trayIconNeedsANotificationArea() {
    QtShell shell(*form_, *view_, *services_);
    TrayRecord record;
    record.setTip("Orvo DDE Port over Ethernet_Line2");

    // The offscreen platform has no system tray, so trayAvailable is false here.
    QVERIFY(!QtShell::trayAvailable());
    // Adding fails and leaves the icon hidden, and deleting fails too; the icon still holds its
    // picture although the shell refused to show it.
    QVERIFY(!shell.notifyIconAdd(record));
    QVERIFY(!shell.trayIcon().isVisible());
    QVERIFY(!shell.notifyIconDelete(record));
    QVERIFY(!shell.trayIcon().icon().isNull());
}

// Each set of marks has its own picture: the program's, with an amber disc at the lower left
// while records wait and a red one at the lower right on an error, at every size the
// notification area may ask for. The record names the picture by its icon handle.
void QtPlatformTest::trayIconCarriesItsMarks() {
    QtShell shell(*form_, *view_, *services_);
    // Each marks value paired with which lower corner should carry a coloured disc.
    const struct {
        TrayMarks marks;
        bool waiting, error;
    } cases[] = {{TrayMarks::None, false, false},
                 {TrayMarks::Waiting, true, false},
                 {TrayMarks::Error, false, true},
                 {TrayMarks::WaitingAndError, true, true}};
    // A set keeps distinct values only, so after every size and every marks value it shows how
    // many different handles exist.
    QSet<std::uint32_t> handles;
    // The sizes the notification area may ask for.
    for (int size : {16, 22, 24, 32}) {
        // The unmarked picture at this size is the baseline. Every image is converted to ARGB32 so
        // that pixel() values compare in one format.
        const QImage plain = shell.markedIcon(TrayMarks::None)
                                 .pixmap(size)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(plain.width(), size);
        // Sample points: the lower-left quarter for the waiting disc, the lower-right for the
        // error disc, and near the top centre where no mark may reach. At size 16 they are (4,12),
        // (12,12) and (8,2).
        const QPoint waitingAt(size / 4, size - size / 4);
        const QPoint errorAt(size - size / 4, size - size / 4);
        const QPoint topAt(size / 2, size / 8);
        for (const auto& c : cases) {
            const QImage picture = shell.markedIcon(c.marks).pixmap(size).toImage().convertToFormat(
                QImage::Format_ARGB32);
            const QString what = QStringLiteral("size %1, marks %2").arg(size).arg(int(c.marks));
            // Each corner holds either exactly the mark colour or the unmarked pixel; a mark that
            // is absent must not alter the picture.
            QVERIFY2(picture.pixel(waitingAt) ==
                         (c.waiting ? kWaitingMarkColour : plain.pixel(waitingAt)),
                     qPrintable(what));
            QVERIFY2(picture.pixel(errorAt) == (c.error ? kErrorMarkColour : plain.pixel(errorAt)),
                     qPrintable(what));
            QVERIFY2(picture.pixel(topAt) == plain.pixel(topAt), qPrintable(what));
            // Handles are collected across all sizes, so the same marks must give the same handle
            // at every size for the count below to hold.
            handles.insert(shell.trayHandles(c.marks).icon);
        }
    }
    // Four distinct handles means one per marks value, whatever the size, and none of them is
    // zero.
    QCOMPARE(handles.size(), 4);
    QVERIFY(!handles.contains(0));
}

void QtPlatformTest::topmostWindowStaysInSight() {
    QtShell shell(*form_, *view_, *services_);
    // The window is shown first so that it has a native window whose flags can be checked.
    services_->show();

    QVERIFY(shell.setWindowTopmost());

    QVERIFY(view_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The stay-on-top hint must reach both the widget's flags and the native window's flags.
    QVERIFY(view_->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(view_->isVisible());
    // Still a window without close, minimise or maximise buttons.
    QVERIFY(view_->windowFlags().testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!view_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

void QtPlatformTest::taskListAndWindowState() {
    QVERIFY(services_->show());
    QVERIFY(services_->isVisible());
    QVERIFY(services_->showsInTaskList());

    // Out of the task list the window stays an ordinary one, which takes the focus.
    QVERIFY(services_->setShowInTaskList(false));
    QVERIFY(!services_->showsInTaskList());
    // Masking keeps only the window-type bits, which must be plain Qt::Window.
    QCOMPARE(view_->windowFlags() & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(services_->isVisible());

    // Changing the task-list setting while the window is hidden and minimised must neither show
    // the window nor restore it.
    QVERIFY(services_->hide());
    QVERIFY(services_->setWindowState(WindowState::Minimised));
    QCOMPARE(services_->windowState(), WindowState::Minimised);
    QVERIFY(services_->setShowInTaskList(true));
    QVERIFY(services_->showsInTaskList());
    QVERIFY(!services_->isVisible());
    QCOMPARE(services_->windowState(), WindowState::Minimised);

    QVERIFY(services_->show());
    QVERIFY(services_->setWindowState(WindowState::Normal));
    QCOMPARE(services_->windowState(), WindowState::Normal);
}

void QtPlatformTest::focusGoesToTheBoundWidget() {
    int gotFocus = 0;
    form_->INP_PASS.onGotFocus.connect([&] { ++gotFocus; });
    // Resizing to the height with the settings closed puts some controls out of sight; the second
    // refused field below relies on this.
    form_->resize(form_->width(), kHeightSettingsClosed);
    services_->show();

    // The focus brings the window to the front, and the field hears of it once.
    QVERIFY(services_->setFocus(form_->INP_PASS));
    // QTRY_VERIFY keeps the event loop running until the check holds, because focus arrives after
    // the window is activated, not during setFocus.
    QTRY_VERIFY(view_->widgetFor(form_->INP_PASS)->hasFocus());
    // The field's got-focus event fires once, not once per activation step.
    QCOMPARE(gotFocus, 1);
    // Hidden controls and those out of sight take no focus.
    QVERIFY(!services_->setFocus(form_->AFF_PASSWORD));
    QVERIFY(!services_->setFocus(form_->INP_MACRO));

    // Shown again after the user worked elsewhere, the window gives its field the focus anew.
    services_->hide();
    // Another window takes the activation, so the view has truly lost it before it is shown again.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    services_->show();
    QVERIFY(services_->setFocus(form_->INP_PASS));
    // A count of 2 shows the field was told of the focus again after the window came back.
    QTRY_COMPARE(gotFocus, 2);
}

void QtPlatformTest::messageBoxAnswers_data() {
    QTest::addColumn<MessageButtons>("buttons");
    QTest::addColumn<int>("key");
    QTest::addColumn<MessageResult>("answer");
    // Return presses the default button, which is Yes; Escape answers No.
    QTest::newRow("yes is the default")
        << MessageButtons::YesNo << int(Qt::Key_Return) << MessageResult::Yes;
    QTest::newRow("escape says no")
        << MessageButtons::YesNo << int(Qt::Key_Escape) << MessageResult::No;
    QTest::newRow("ok") << MessageButtons::Ok << int(Qt::Key_Return) << MessageResult::Ok;
}

void QtPlatformTest::messageBoxAnswers() {
    QFETCH(MessageButtons, buttons);
    QFETCH(int, key);
    QFETCH(MessageResult, answer);
    QString shownText, shownTitle;
    // The action is queued before messageBox, because that call blocks in the box's own event loop
    // until the box is answered.
    whenDialogOpens<QMessageBox>([&](QMessageBox* box) {
        shownText = box->text();
        shownTitle = box->windowTitle();
        QTest::keyClick(box, Qt::Key(key));
    });

    // The text uses "\r\n"; the box must show a bare "\n", as the check below expects.
    const MessageResult result =
        services_->messageBox("Are you sure you want to terminate the process ?\r\nX",
                              "Terminate the process", buttons, MessageIcon::None);

    QCOMPARE(result, answer);
    QCOMPARE(shownText, QStringLiteral("Are you sure you want to terminate the process ?\nX"));
    QCOMPARE(shownTitle, QStringLiteral("Terminate the process"));
}

// showNotice does not block, so the notice is looked up among the top-level widgets afterwards
// instead of through whenDialogOpens.
void QtPlatformTest::noticeReturnsAtOnceAndReportsClosing() {
    int closed = 0;
    services_->showNotice("Bad version", "PalisadeHost", MessageIcon::Critical, [&] { ++closed; });

    QMessageBox* notice = nullptr;
    // Of the visible message boxes, the last one found is kept.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) notice = box;
    }
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Bad version"));
    QCOMPARE(notice->icon(), QMessageBox::Critical);
    // The callback waits until the notice is closed.
    QCOMPARE(closed, 0);

    // Clicking OK closes the notice and calls the callback exactly once.
    notice->button(QMessageBox::Ok)->click();
    QCOMPARE(closed, 1);
}

// The codes line of a long record wraps: the notice stays within the screen and every
// code, up to the "..." of an oversized record, is in sight.
void QtPlatformTest::longCodesLineWrapsInTheNotice() {
    // The codes line lists 0 to 255, each followed by a comma, then "...": one long line with no
    // spaces to break at.
    std::string codes = "Use PalisadeHost version 6.0A or more\r\nASCII: ";
    for (int code = 0; code < 256; ++code) codes += std::to_string(code) + ",";
    codes += "...";
    services_->showNotice(codes, "Palisade Host BAD version !", MessageIcon::Critical, {});

    QMessageBox* notice = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) notice = box;
    }
    QVERIFY(notice);
    QVERIFY(QTest::qWaitForWindowExposed(notice));
    auto* label = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    // The box fits the screen's available width, and the label's right edge lies inside the box.
    QVERIFY(notice->width() <= notice->screen()->availableGeometry().width());
    QVERIFY(label->geometry().right() < notice->width());
    // Every line fits the label's width, and all of them its height.
    QVERIFY(label->minimumSizeHint().width() <= label->width());
    QVERIFY(label->heightForWidth(label->width()) <= label->height());
    // The label may carry zero-width spaces as break points. Once they are removed, the text must
    // equal the original with "\r\n" turned into "\n", so wrapping adds nothing visible.
    QString shown = label->text();
    shown.remove(QChar(0x200B));
    QCOMPARE(shown,
             QString::fromStdString(codes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Closed by hand, since nothing else closes the notice.
    notice->close();
}

void QtPlatformTest::inputBoxAnswersOrCancels_data() {
    QTest::addColumn<bool>("accept");
    QTest::addColumn<std::optional<std::string>>("answer");
    QTest::newRow("typed") << true << std::optional<std::string>("kolumna");
    QTest::newRow("cancelled") << false << std::optional<std::string>();
}

void QtPlatformTest::inputBoxAnswersOrCancels() {
    QFETCH(bool, accept);
    QFETCH(std::optional<std::string>, answer);
    QString shownDefault;
    // Text is typed before the dialog is accepted or rejected, so the cancelled row shows that a
    // rejected dialog returns nothing even when text was typed.
    whenDialogOpens<QInputDialog>([&](QInputDialog* dialog) {
        shownDefault = dialog->textValue();
        dialog->setTextValue(QStringLiteral("kolumna"));
        accept ? dialog->accept() : dialog->reject();
    });

    const std::optional<std::string> result = services_->inputBox(
        "Translate the word COLUMN in your language", "Translate the word COLUMN", "COLUMN");

    QCOMPARE(result, answer);
    // The third argument of inputBox is the text the dialog shows at first.
    QCOMPARE(shownDefault, QStringLiteral("COLUMN"));
}

namespace {

// Each row holds the record number, target, row, time received, reason and text. Only the record
// numbers 7, 9 and 12 come back from Set aside, and the list shows the third text's \xe9 byte as
// é.
const std::vector<WaitingListRow> kWaitingRows = {
    {7, "C:\\Data\\[Log.xls]Feuil1", "4", "2026-03-04 09:05:30", "not reachable", "first record"},
    {9, "C:\\Data\\[Old.xls]Sheet1", "5", "2026-03-04 09:05:31", "former workbook", "second"},
    {12, "C:\\Data\\[Log.xls]Feuil1", "6", "2026-03-04 09:06:02", "busy", "caf\xe9 third..."},
};

// Reads every column of an item; it works on the header item too.
QStringList rowTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int column = 0; column < item->columnCount(); ++column) texts << item->text(column);
    return texts;
}

}  // namespace

// The selected values are list indexes. Selecting rows 2 then 0 must return numbers 7 and 12 in
// that order, whatever order the rows were selected in.
void QtPlatformTest::waitingListShowsTheRowsAndAnswersTheButton_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<qulonglong>>("numbers");
    QTest::newRow("set aside two") << QList<int>{2, 0} << "Set aside"
                                   << int(WaitingListAction::SetAside) << QList<qulonglong>{7, 12};
    // Try now and Close return no record numbers, even with a row selected.
    QTest::newRow("try now") << QList<int>{1} << "Try now" << int(WaitingListAction::TryNow)
                             << QList<qulonglong>{};
    QTest::newRow("close") << QList<int>{1} << "Close" << int(WaitingListAction::Close)
                           << QList<qulonglong>{};
}

// The rows and columns as given, several rows selectable, the button that closed it and,
// for Set aside, the records selected, oldest first.
void QtPlatformTest::waitingListShowsTheRowsAndAnswersTheButton() {
    QFETCH(QList<int>, selected);
    QFETCH(QString, button);
    QFETCH(int, action);
    QFETCH(QList<qulonglong>, numbers);
    QStringList headings;
    QList<QStringList> shown;
    whenDialogOpens<WaitingListDialog>([&](WaitingListDialog* dialog) {
        QTreeWidget* list = dialog->list();
        headings = rowTexts(list->headerItem());
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            shown << rowTexts(list->topLevelItem(row));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Records waiting for the sheet"));
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Set aside starts disabled because no row is selected yet.
        QVERIFY(!dialog->setAsideButton()->isEnabled());  // nothing selected yet
        for (int row : selected) list->topLevelItem(row)->setSelected(true);
        QPushButton* pressed = nullptr;
        // The button is found by its caption, and the check fails if none matches or the match is
        // disabled.
        for (QPushButton* candidate :
             {dialog->tryNowButton(), dialog->setAsideButton(), dialog->closeButton()})
            if (candidate->text() == button) pressed = candidate;
        QVERIFY(pressed && pressed->isEnabled());
        // Clicking the button ends the modal wait, and waitingListDialog returns the choice.
        QTest::mouseClick(pressed, Qt::LeftButton);
    });

    // true says the settings are open, without which Set aside could not be enabled.
    const WaitingListChoice choice = services_->waitingListDialog(kWaitingRows, true);

    // The record number is not shown as a column; there are five headings.
    QCOMPARE(headings, (QStringList{"Target", "Row", "Received", "Why it waits", "Text"}));
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0], (QStringList{"C:\\Data\\[Log.xls]Feuil1", "4", "2026-03-04 09:05:30",
                                    "not reachable", "first record"}));
    QCOMPARE(shown[2][4], QStringLiteral("caf\u00e9 third..."));
    QCOMPARE(int(choice.action), action);
    // The numbers are copied into a QList so that QCOMPARE can print both sides.
    QCOMPARE(QList<qulonglong>(choice.numbers.begin(), choice.numbers.end()), numbers);
}

// While the settings are closed Set aside stays disabled, whatever is selected, and its
// tool tip says why. A picture of the list lands beside the window's.
void QtPlatformTest::waitingListSetAsideNeedsTheSettings() {
    // Built directly, with no modal wait; false says the settings are closed.
    WaitingListDialog closed(kWaitingRows, false, view_->twipsPerPixelX());
    closed.list()->selectAll();
    QVERIFY(!closed.setAsideButton()->isEnabled());
    QCOMPARE(closed.setAsideButton()->toolTip(),
             QString::fromLatin1(layout::kSetAsideNeedsSettings));
    // Try now does not depend on the settings.
    QVERIFY(closed.tryNowButton()->isEnabled());

    WaitingListDialog open(kWaitingRows, true, view_->twipsPerPixelX());
    open.list()->topLevelItem(0)->setSelected(true);
    open.list()->topLevelItem(1)->setSelected(true);
    QVERIFY(open.setAsideButton()->isEnabled());
    // Once enabled, Set aside carries no tool tip.
    QVERIFY(open.setAsideButton()->toolTip().isEmpty());
    open.show();
    QVERIFY(QTest::qWaitForWindowExposed(&open));
    // The folder comes from a build-time macro, and mkpath creates it when it is absent.
    const QString folder = QStringLiteral(ORVO_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    // grab renders the shown dialog into a pixmap, which is saved as a PNG.
    QVERIFY(open.grab().save(folder + QStringLiteral("/waiting_list.png")));
}

void QtPlatformTest::openFileDialogMapsPaths() {
    QTemporaryDir drive;
    QVERIFY(drive.isValid());
    // An empty Log.xls exists so that the dialog has a real file to select.
    QFile workbook(drive.filePath(QStringLiteral("Log.xls")));
    QVERIFY(workbook.open(QIODevice::WriteOnly));
    workbook.close();
    const std::string root = drive.path().toStdString();
    // The first function maps only "C:\\Data\\" to the temporary folder. The second strips the
    // root and its separator, then puts the Windows folder in front: with root "/tmp/x",
    // "/tmp/x/Log.xls" becomes "C:\\Data\\Log.xls".
    PathMapping paths{
        [root](const std::string& windows) {
            return windows == "C:\\Data\\" ? root : std::string();
        },
        [root](const std::string& local) { return "C:\\Data\\" + local.substr(root.size() + 1); }};
    QtWindowServices services(*view_, paths);
    QString shownFolder;
    whenDialogOpens<QFileDialog>([&](QFileDialog* dialog) {
        shownFolder = dialog->directory().absolutePath();
        dialog->selectFile(drive.filePath(QStringLiteral("Log.xls")));
        static_cast<QDialog*>(dialog)->accept();
    });

    const std::string chosen = services.openFileDialog("Excel Files (*.xl*)|*.xl*", "C:\\Data\\");

    QCOMPARE(chosen, std::string("C:\\Data\\Log.xls"));
    // The dialog opened in the mapped local folder.
    QCOMPARE(shownFolder, QDir(drive.path()).absolutePath());

    // A cancelled dialog returns an empty string.
    whenDialogOpens<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    QCOMPARE(services.openFileDialog("Excel Files (*.xl*)|*.xl*", "C:\\Data\\"), std::string());
}

// The workbook dialog offers both entries, Excel's files first, and takes an .ods workbook
// chosen under the second.
void QtPlatformTest::openFileDialogOffersEveryEntryExcelFirst() {
    QTemporaryDir drive;
    QVERIFY(drive.isValid());
    // Book.ods matches only the second filter, Book.xlsx matches both, and notes.txt matches
    // neither.
    for (const char* name : {"Book.ods", "Book.xlsx", "notes.txt"}) {
        QFile file(drive.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const std::string root = drive.path().toStdString();
    // This mapping sends any Windows folder to the temporary root.
    PathMapping paths{
        [root](const std::string&) { return root; },
        [root](const std::string& local) { return "C:\\Data\\" + local.substr(root.size() + 1); }};
    QtWindowServices services(*view_, paths);
    QStringList offered;
    QString selectedAtFirst;
    whenDialogOpens<QFileDialog>([&](QFileDialog* dialog) {
        offered = dialog->nameFilters();
        selectedAtFirst = dialog->selectedNameFilter();
        // The dialog switches to the second filter before choosing the .ods file; value(1) gives
        // an empty string if that filter is absent.
        dialog->selectNameFilter(offered.value(1));
        dialog->selectFile(drive.filePath(QStringLiteral("Book.ods")));
        static_cast<QDialog*>(dialog)->accept();
    });

    const std::string chosen = services.openFileDialog(
        "Excel Files (*.xl*)|*.xl*|"
        "Spreadsheets (*.xls;*.xlsx;*.xlsm;*.ods)|*.xls;*.xlsx;*.xlsm;*.ods",
        "C:\\Data\\");

    QCOMPARE(offered, (QStringList{QStringLiteral("Excel Files (*.xl*)"),
                                   QStringLiteral("Spreadsheets (*.xls *.xlsx *.xlsm *.ods)")}));
    // The first entry, Excel's files, is the one selected when the dialog opens.
    QCOMPARE(selectedAtFirst, offered.value(0));
    QCOMPARE(chosen, std::string("C:\\Data\\Book.ods"));
}

void QtPlatformTest::mousePointerIsOneSetting() {
    // 1440 twips per inch divided by the dots per inch; at 96 dots per inch that is 15 twips per
    // pixel.
    QCOMPARE(services_->twipsPerPixelX(), 1440.0 / view_->logicalDpiX());

    // Qt's override cursors form a stack, so setting the hourglass twice and then one Default must
    // still leave no override. The setting has to replace the hourglass, not push it again.
    services_->setMousePointer(MousePointer::Hourglass);
    services_->setMousePointer(MousePointer::Hourglass);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    services_->setMousePointer(MousePointer::Default);
    QVERIFY(!QGuiApplication::overrideCursor());
    // Default with no override set leaves none.
    services_->setMousePointer(MousePointer::Default);
    QVERIFY(!QGuiApplication::overrideCursor());
}

// QTEST_MAIN creates the application and runs the test slots. The moc include is needed because
// classes with Q_OBJECT are declared in this .cpp file.
QTEST_MAIN(QtPlatformTest)
#include "qt_platform_test.moc"
