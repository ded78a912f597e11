// The widget view of F_MAIN, offscreen: each widget shows its control's state, and the
// user's input reaches the control once, as the control's own action.

#include "platform/qt/main_window_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "core/f_main.h"
#include "platform/qt/view_widgets.h"
#include "platform/window_layout.h"

using namespace orvo;
using orvo::platform::qt::MainWindowView;
using orvo::platform::qt::PasswordHint;

namespace {

const QString kDefaultPassword = QStringLiteral("QZK.MARVELTOFNIGHT.JXU");

// Linear search over the form's controls by name; returns nullptr when none matches.
Control* controlNamed(F_MAIN& form, const QString& name) {
    for (Control* control : form.controls()) {
        if (QString::fromStdString(control->name()) == name) return control;
    }
    return nullptr;
}

// Stands in for the password check: the default password opens the settings and turns
// the field green; any other text closes them.
void openSettingsOnDefaultPassword(F_MAIN& form) {
    // Runs at every change of INP_PASS, so each keystroke checks the whole text again; the text is
    // read as Latin-1 before upper-casing.
    form.INP_PASS.onChange.connect([&form] {
        const bool open = QString::fromLatin1(form.INP_PASS.text()).toUpper() == kDefaultPassword;
        // The form's height is what opens or closes the settings in the view.
        form.resize(form.width(), open ? kHeightSettingsOpen : kHeightSettingsClosed);
        form.INP_PASS.setBackColour(open ? colours::green : colours::windowBackground);
    });
}

// Stands in for the status display: the word's colour.
void colourTcpStatus(F_MAIN& form) {
    form.AFF_TCP_STATUS.onChange.connect([&form] {
        const std::string& word = form.AFF_TCP_STATUS.caption();
        // CONNECT gives green, the start-up dashes the button face, and any other word red.
        form.AFF_TCP_STATUS.setBackColour(word == "CONNECT" ? colours::green
                                          : word == "-----" ? colours::buttonFace
                                                            : colours::red);
        if (word == "CONNECT") form.FR_ERROR.setVisible(false);
    });
}

}  // namespace

// A Qt Test class: each private slot is one test, init and cleanup run around each, so every test
// gets a fresh F_MAIN and view; a slot ending in _data supplies rows to the slot of the same name.
class MainWindowViewTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();

    void typingInAFieldReachesTheModelOnce();
    void everyFieldShownIsBoundToItsOwnControl();
    void everyCheckBoxShownIsBoundToItsOwnControl();
    void textSetByTheModelIsShownAndNotSentBack();
    void aBurstOfChangesEndsShowingTheLastText();
    void windowHeightFollowsTheModel_data();
    void windowHeightFollowsTheModel();
    void typingTheDefaultPasswordOpensTheSettings();
    void tickingSentNoDataSetsTheValue();
    void choosingALanguageSelectsTheOption();
    void statusWordRecoloursItsLabel_data();
    void statusWordRecoloursItsLabel();
    void everyEntryOfTheWindowTableIsShownAsItSays();
    void otherLanguageButtonSitsInTheLanguageGroup();
    void aDisabledButtonRaisesNothing();
    void focusMovesBetweenFieldsReachTheModel();
    void clickIntoAFieldRaisesItsClick();
    void pressOnALinkReportsTheButton_data();
    void pressOnALinkReportsTheButton();
    void passwordHintFollowsItsPlaceAndClick();
    void windowManagerCloseActsAsMinimize();
    void controlsSitInTheirColumns();
    void longInstanceNameKeepsItsStart();
    void waitingCountShowsOnlyWithACaption();
    void screenshots();

  private:
    // widgetFor gives the widget the view made for a control; widgetAs gives nullptr when that
    // widget is not of type W.
    QWidget* widget(const Control& control) const { return view_->widgetFor(control); }
    template <typename W>
    W* widgetAs(const Control& control) const {
        return qobject_cast<W*>(widget(control));
    }
    // Resizing to the open height is what puts the settings controls in sight.
    void openSettings() { form_->resize(form_->width(), kHeightSettingsOpen); }
    void showWindow() {
        view_->show();
        // Waiting for exposure lets geometry and mouse clicks act on the window as laid out.
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }
    // For the tests of focus, which moves only within the active window.
    void showActiveWindow() {
        view_->show();
        view_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    }

    std::unique_ptr<F_MAIN> form_;
    std::unique_ptr<MainWindowView> view_;
};

void MainWindowViewTest::init() {
    form_ = std::make_unique<F_MAIN>();
    view_ = std::make_unique<MainWindowView>(*form_);
}

void MainWindowViewTest::cleanup() {
    // The view refers to the form, so it is destroyed first.
    view_.reset();
    form_.reset();
}

void MainWindowViewTest::typingInAFieldReachesTheModelOnce() {
    int changes = 0;
    form_->INP_PASS.onChange.connect([&] { ++changes; });
    auto* field = widgetAs<QLineEdit>(form_->INP_PASS);
    QVERIFY(field);

    QTest::keyClicks(field, QStringLiteral("ab"));
    // An event carrying only text, with no known key, as an input method sends it.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u00e9"));
    QApplication::sendEvent(field, &accented);

    // The typed character reaches the model as its single Latin-1 byte, not as UTF-8.
    QCOMPARE(form_->INP_PASS.text(), std::string("ab\xe9"));
    // One change per character, three in all, with none doubled by the widget echoing back.
    QCOMPARE(changes, 3);
    // The field masks the password with one asterisk per character.
    QCOMPARE(field->displayText(), QStringLiteral("***"));
}

// Typing into each field in sight changes that field's control and no other.
void MainWindowViewTest::everyFieldShownIsBoundToItsOwnControl() {
    // Settings open and the window active, since hidden fields are skipped and focus moves only
    // within the active window.
    openSettings();
    showActiveWindow();
    std::vector<TextBox*> boxes;
    for (Control* control : form_->controls()) {
        if (auto* box = dynamic_cast<TextBox*>(control)) boxes.push_back(box);
    }
    int typedInto = 0;
    for (TextBox* box : boxes) {
        auto* field = qobject_cast<QLineEdit*>(widget(*box));
        // Only fields a user can reach are typed into, so the final count covers just those.
        if (!field || !field->isVisible() || !field->isEnabled()) continue;
        std::map<const TextBox*, std::string> before;
        // A snapshot of every text box before typing, to catch a widget bound to another box's
        // control.
        for (const TextBox* other : boxes) before[other] = other->text();

        field->setFocus(Qt::TabFocusReason);
        // Selecting all makes the typed 7 replace the old text, so the control must hold exactly
        // "7".
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("7"));

        const QByteArray name = QByteArray::fromStdString(box->name());
        QVERIFY2(box->text() == "7", name);
        for (const TextBox* other : boxes) {
            if (other != box)
                QVERIFY2(other->text() == before[other], name + " moved " + other->name().c_str());
        }
        ++typedInto;
    }
    // The password, the IP port, the Excel target, the row range and column, the current
    // row and the macro; the local IP address is shown, not typed.
    QCOMPARE(typedInto, 10);
}

void MainWindowViewTest::everyCheckBoxShownIsBoundToItsOwnControl() {
    openSettings();
    showWindow();
    std::vector<CheckBox*> boxes;
    for (Control* control : form_->controls()) {
        if (auto* box = dynamic_cast<CheckBox*>(control)) boxes.push_back(box);
    }
    QCOMPARE(boxes.size(), std::size_t{4});
    for (CheckBox* box : boxes) {
        std::map<const CheckBox*, int> before;
        for (const CheckBox* other : boxes) before[other] = other->value();

        QTest::mouseClick(widgetAs<QCheckBox>(*box), Qt::LeftButton);

        const QByteArray name = QByteArray::fromStdString(box->name());
        // A click toggles between 0 and 1.
        QVERIFY2(box->value() == 1 - before[box], name);
        for (const CheckBox* other : boxes) {
            if (other != box) QVERIFY2(other->value() == before[other], name);
        }
        // Sent no data puts its warning in place of the Excel frame; the test needs the
        // other boxes in sight.
        box->setValue(before[box]);
    }
}

void MainWindowViewTest::textSetByTheModelIsShownAndNotSentBack() {
    int changes = 0;
    form_->INP_CUR_ROW.onChange.connect([&] { ++changes; });
    auto* field = widgetAs<QLineEdit>(form_->INP_CUR_ROW);

    // Longer than the user may type: the program's text is shown in full.
    form_->INP_CUR_ROW.setText("123456");

    QTRY_COMPARE(field->text(), QStringLiteral("123456"));
    // The one change is the model's own setText; showing it in the widget raises no second one.
    QCOMPARE(changes, 1);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("1234567"));
    // Typing is cut at five characters, though the model may hold more.
    QCOMPARE(form_->INP_CUR_ROW.text(), std::string("12345"));
}

// The row moves at every record of a burst, within one turn of the event loop; the field
// ends up showing the last row, with the user's typing still reaching the model.
void MainWindowViewTest::aBurstOfChangesEndsShowingTheLastText() {
    auto* field = widgetAs<QLineEdit>(form_->INP_CUR_ROW);
    // A thousand changes within one turn of the event loop, with no events processed between them.
    for (int row = 1; row <= 1000; ++row) form_->INP_CUR_ROW.setText(std::to_string(row));
    // The first change is shown at once; the later ones wait for the event loop.
    QCOMPARE(field->text(), QStringLiteral("1"));
    QCoreApplication::processEvents();
    // Once events run, only the last text is shown.
    QCOMPARE(field->text(), QStringLiteral("1000"));

    form_->INP_CUR_ROW.setText("7");
    // "7" is shown at once and "8" waits for the event loop.
    form_->INP_CUR_ROW.setText("8");
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("9"));
    // The user's keystroke works on the shown "7", and its text replaces the waiting "8" in the
    // model.
    QCOMPARE(form_->INP_CUR_ROW.text(), std::string("79"));
    QCoreApplication::processEvents();
    // The waiting "8" is never shown over what the user typed.
    QCOMPARE(field->text(), QStringLiteral("79"));
}

void MainWindowViewTest::windowHeightFollowsTheModel_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<bool>("settingsInSight");
    QTest::newRow("closed") << kHeightSettingsClosed << false;
    QTest::newRow("open") << kHeightSettingsOpen << true;
}

void MainWindowViewTest::windowHeightFollowsTheModel() {
    QFETCH(int, twips);
    QFETCH(bool, settingsInSight);

    showWindow();
    form_->resize(form_->width(), twips);

    // The model's sizes are the window's outer sizes, title bar and frame included.
    QCOMPARE(view_->frameGeometry().height(), qRound(twips / view_->twipsPerPixelY()));
    QCOMPARE(view_->frameGeometry().width(), qRound(kWindowWidth / view_->twipsPerPixelX()));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    QCOMPARE(view_->minimumSize(), view_->maximumSize());
    QCOMPARE(widget(form_->INP_EXCEL_PATH)->isVisibleTo(view_.get()), settingsInSight);
    QVERIFY(widget(form_->INP_PASS)->isVisibleTo(view_.get()));
}

void MainWindowViewTest::typingTheDefaultPasswordOpensTheSettings() {
    openSettingsOnDefaultPassword(*form_);
    form_->resize(form_->width(), kHeightSettingsClosed);
    auto* field = widgetAs<QLineEdit>(form_->INP_PASS);
    // Kept to check that the background goes back to it when the settings close.
    const QColor closedBackground = field->palette().color(QPalette::Base);

    QTest::keyClicks(field, kDefaultPassword.toLower());

    QCOMPARE(view_->height(), qRound(kHeightSettingsOpen / view_->twipsPerPixelY()));
    QCOMPARE(field->palette().color(QPalette::Base), QColor(0, 255, 0));

    // One character fewer no longer matches, so the settings close again.
    QTest::keyClick(field, Qt::Key_Backspace);

    QCOMPARE(view_->height(), qRound(kHeightSettingsClosed / view_->twipsPerPixelY()));
    QCOMPARE(field->palette().color(QPalette::Base), closedBackground);
}

void MainWindowViewTest::tickingSentNoDataSetsTheValue() {
    openSettings();
    showWindow();
    int clicks = 0;
    form_->SW_NO_DATA.onClick.connect([&] { ++clicks; });
    auto* box = widgetAs<QCheckBox>(form_->SW_NO_DATA);

    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(form_->SW_NO_DATA.value(), 1);
    QCOMPARE(clicks, 1);

    form_->SW_NO_DATA.setValue(0);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // setValue from the model raises the click too, so the count reaches 3; the value 2 shows as
    // the greyed state.
    form_->SW_NO_DATA.setValue(2);
    QCOMPARE(box->checkState(), Qt::PartiallyChecked);
    QCOMPARE(clicks, 3);

    // A greyed box, clicked, becomes ticked.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(form_->SW_NO_DATA.value(), 1);
    QCOMPARE(box->checkState(), Qt::Checked);
}

void MainWindowViewTest::choosingALanguageSelectsTheOption() {
    openSettings();
    showWindow();
    QList<int> clicked;
    form_->SW_LANGUE.onClick.connect([&](int index) { clicked << index; });
    const QList<QRadioButton*> options = widget(form_->SW_LANGUE)->findChildren<QRadioButton*>();
    // Six language options, in the group's order of children.
    QCOMPARE(options.size(), 6);
    QCOMPARE(options[3]->text(), QStringLiteral("Deutch"));

    QTest::mouseClick(options[3], Qt::LeftButton);
    QCOMPARE(form_->SW_LANGUE.selected(), 3);
    // A click on the selected option is its click too: "Other" then asks again for
    // words cancelled before.
    QTest::mouseClick(options[3], Qt::LeftButton);
    QVERIFY(options[3]->isChecked());

    // Selecting from the model checks that option, unchecks the others, and raises the click with
    // its index.
    form_->SW_LANGUE.select(1);
    QVERIFY(options[1]->isChecked());
    QVERIFY(!options[3]->isChecked());
    QCOMPARE(clicked, (QList<int>{3, 3, 1}));
}

void MainWindowViewTest::statusWordRecoloursItsLabel_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("background");
    QTest::newRow("connected") << "CONNECT" << QColor(0, 255, 0);
    QTest::newRow("listening") << "LISTEN" << QColor(255, 0, 0);
    // The start-up dashes take the application's own button colour.
    QTest::newRow("start-up") << "-----" << QGuiApplication::palette().color(QPalette::Button);
}

void MainWindowViewTest::statusWordRecoloursItsLabel() {
    QFETCH(QString, word);
    QFETCH(QColor, background);
    colourTcpStatus(*form_);
    auto* status = widgetAs<QLabel>(form_->AFF_TCP_STATUS);

    form_->AFF_TCP_STATUS.setCaption(word.toStdString());

    QCOMPARE(status->text(), word);
    QCOMPARE(status->palette().color(QPalette::Window), background);
    // Without autoFillBackground a label paints no Window colour.
    QVERIFY(status->autoFillBackground());
}

// The window's table is the view's contract: each entry is a widget of its kind in its
// container, at its place, showing its control or its fixed caption; a button's click
// reaches its control once.
void MainWindowViewTest::everyEntryOfTheWindowTableIsShownAsItSays() {
    openSettings();
    showWindow();
    // Converts a place in twips to pixels, rounding each edge on its own, as the view must to
    // match exactly.
    const auto pixels = [this](layout::Place at) {
        return QRect(qRound(at.left / view_->twipsPerPixelX()),
                     qRound(at.top / view_->twipsPerPixelY()),
                     qRound(at.width / view_->twipsPerPixelX()),
                     qRound(at.height / view_->twipsPerPixelY()));
    };
    // Clicks per button; the handlers stay connected after the loop.
    std::map<const Button*, int> clicks;
    for (const layout::Entry& entry : layout::kWindow) {
        QWidget* parent = view_->area(entry.parent);
        QVERIFY(parent);
        // Gives null for an entry that shows no control, such as a fixed caption, picture or
        // container.
        Control* control = layout::shownControl(*form_, entry);
        const QByteArray what = control ? QByteArray::fromStdString(control->name())
                                        : QByteArray(entry.text ? entry.text : "a container");
        QWidget* shown = control ? widget(*control) : nullptr;
        if (!control) {
            // A fixed text, picture or container: the child of its parent at its place.
            for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // When several children share the rectangle, the last one found is kept.
                if (child->geometry() == pixels(entry.place)) shown = child;
            }
        }
        if (entry.kind == layout::Kind::TrayHook) {
            QVERIFY2(!shown, what);  // the notification icon reaches it through the shell
            continue;
        }
        QVERIFY2(shown, what);
        QVERIFY2(shown->parentWidget() == parent, what);
        // An entry that opens an area must be the very widget the view gives out for that area, so
        // other entries land inside it.
        if (entry.opens != layout::Area::None) QVERIFY2(view_->area(entry.opens) == shown, what);
        // The password hint is placed by its control at run time, so the table's place does not
        // apply to it.
        if (entry.kind != layout::Kind::PasswordHint) {
            QCOMPARE(shown->pos(), pixels(entry.place).topLeft());
            // A link takes the size of its text.
            if (entry.kind != layout::Kind::Link) {
                QCOMPARE(shown->size(), pixels(entry.place).size());
            }
        }
        switch (entry.kind) {
            case layout::Kind::Text:
            case layout::Kind::BoldText:
                QCOMPARE(qobject_cast<QLabel*>(shown)->text(), QString::fromLatin1(entry.text));
                QCOMPARE(shown->font().bold(), entry.kind == layout::Kind::BoldText);
                break;
            case layout::Kind::FixedPicture:
            case layout::Kind::Picture:
            case layout::Kind::PointingPicture:
                QVERIFY2(!qobject_cast<QLabel*>(shown)->pixmap().isNull(), what);
                QCOMPARE(shown->cursor().shape() == Qt::PointingHandCursor,
                         entry.kind == layout::Kind::PointingPicture);
                break;
            case layout::Kind::TextBox:
                QVERIFY2(qobject_cast<QLineEdit*>(shown), what);
                break;
            case layout::Kind::CheckBox:
                QCOMPARE(qobject_cast<QCheckBox*>(shown)->text(),
                         QString::fromStdString(static_cast<CheckBox*>(control)->caption));
                break;
            case layout::Kind::Frame:
            case layout::Kind::OptionGroup:
                QVERIFY2(qobject_cast<QGroupBox*>(shown), what);
                break;
            case layout::Kind::Button:
            case layout::Kind::PictureButton:
            case layout::Kind::LargePictureButton: {
                auto& button = static_cast<Button&>(*control);
                if (entry.kind == layout::Kind::Button) {
                    QCOMPARE(qobject_cast<QAbstractButton*>(shown)->text(),
                             QString::fromStdString(button.caption));
                } else {
                    QVERIFY2(!qobject_cast<QAbstractButton*>(shown)->icon().isNull(), what);
                }
                // Enabled first, since a disabled button raises nothing.
                button.setEnabled(true);
                button.onClick.connect([&clicks, &button] { ++clicks[&button]; });
                QTest::mouseClick(qobject_cast<QAbstractButton*>(shown), Qt::LeftButton);
                // Exactly one click per button shows the click reaches its own control once.
                QVERIFY2(clicks[&button] == 1, what);
                break;
            }
            default:
                // Remaining kinds must be labels, except the hint, separators and panels, which
                // may be other widgets.
                QVERIFY2(qobject_cast<QLabel*>(shown) || entry.kind == layout::Kind::PasswordHint ||
                             entry.kind == layout::Kind::Separator ||
                             entry.kind == layout::Kind::Panel,
                         what);
                break;
        }
    }
}

// The button for the other language's words comes with the language options.
void MainWindowViewTest::otherLanguageButtonSitsInTheLanguageGroup() {
    openSettings();
    showWindow();
    auto* other = widgetAs<QAbstractButton>(form_->B_SELECT_LANGUAGE_OTHER);
    QVERIFY(other);
    // The button is a child of the option group's widget, so it moves and hides with the options.
    QCOMPARE(other->parentWidget(), widget(form_->SW_LANGUE));
    int clicks = 0;
    form_->B_SELECT_LANGUAGE_OTHER.onClick.connect([&] { ++clicks; });
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void MainWindowViewTest::aDisabledButtonRaisesNothing() {
    openSettings();
    showWindow();
    int clicks = 0;
    form_->B_TST_ORVO.onClick.connect([&] { ++clicks; });
    auto* testDde = widgetAs<QAbstractButton>(form_->B_TST_ORVO);

    QTest::mouseClick(testDde, Qt::LeftButton);
    // B_TST_ORVO starts disabled in a fresh form, so the click is lost.
    QCOMPARE(clicks, 0);

    form_->B_TST_ORVO.setEnabled(true);
    QTest::mouseClick(testDde, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void MainWindowViewTest::focusMovesBetweenFieldsReachTheModel() {
    openSettings();
    showActiveWindow();
    // Starting on B_MIN makes INP_PASS's focus a real move between controls.
    widget(form_->B_MIN)->setFocus();
    QStringList events;
    form_->INP_PASS.onGotFocus.connect([&] { events << "pass got"; });
    form_->INP_PASS.onLostFocus.connect([&] { events << "pass lost"; });
    form_->INP_MIN_ROW.onGotFocus.connect([&] { events << "row got"; });
    form_->INP_MIN_ROW.onLostFocus.connect([&] { events << "row lost"; });

    widget(form_->INP_PASS)->setFocus(Qt::OtherFocusReason);
    widget(form_->INP_MIN_ROW)->setFocus(Qt::TabFocusReason);
    // Losing and regaining the window's activation is no move between fields.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(widget(form_->INP_MIN_ROW), &away);
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(widget(form_->INP_MIN_ROW), &back);
    // Clicking Command1 takes the focus, which raises the row field's lost focus.
    QTest::mouseClick(widget(form_->Command1), Qt::LeftButton);

    // The activation pair added nothing between the row's got and lost.
    QCOMPARE(events, (QStringList{"pass got", "pass lost", "row got", "row lost"}));
}

void MainWindowViewTest::clickIntoAFieldRaisesItsClick() {
    showActiveWindow();
    QStringList events;
    form_->INP_PASS.onGotFocus.connect([&] { events << "got focus"; });
    form_->INP_PASS.onClick.connect([&] { events << "click"; });
    widget(form_->B_MIN)->setFocus();

    QTest::mouseClick(widget(form_->INP_PASS), Qt::LeftButton);

    // Focus comes before the click, in that order.
    QCOMPARE(events, (QStringList{"got focus", "click"}));
}

void MainWindowViewTest::pressOnALinkReportsTheButton_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("reported");
    // The numbers are the values Qt gives these mouse buttons.
    QTest::newRow("support, left") << "URL_SUPPORT" << Qt::LeftButton << 1;
    QTest::newRow("support, right") << "URL_SUPPORT" << Qt::RightButton << 2;
    QTest::newRow("manual, middle") << "LNK_MANUAL" << Qt::MiddleButton << 4;
}

void MainWindowViewTest::pressOnALinkReportsTheButton() {
    QFETCH(QString, control);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, reported);
    openSettings();
    showWindow();
    // Looked up by name so each data row can pick its own link.
    auto* link = dynamic_cast<UrlLink*>(controlNamed(*form_, control));
    QList<QPair<UrlLink*, int>> presses;
    connect(
        view_.get(), &MainWindowView::linkPressed, this,
        [&](UrlLink* pressed, int pressedButton) { presses << qMakePair(pressed, pressedButton); });
    auto* label = widgetAs<QLabel>(*link);
    QCOMPARE(label->text(), QString::fromStdString(link->text()));
    QVERIFY(label->font().underline());
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);

    // A press alone, with no release, is reported.
    QTest::mousePress(label, button);

    QCOMPARE(presses, (QList<QPair<UrlLink*, int>>{qMakePair(link, reported)}));
}

void MainWindowViewTest::passwordHintFollowsItsPlaceAndClick() {
    showWindow();
    int clicks = 0;
    form_->PIC_PASSWORD.onClick.connect([&] { ++clicks; });
    QWidget* hint = widget(form_->PIC_PASSWORD);
    // The hint stays hidden until the model shows it.
    QVERIFY(!hint->isVisibleTo(view_.get()));

    form_->PIC_PASSWORD.move(2115, 15);
    form_->PIC_PASSWORD.setTag("Line.Pass");
    form_->PIC_PASSWORD.setVisible(true);

    QVERIFY(hint->isVisible());
    // The control's tag becomes the password the hint shows.
    QCOMPARE(static_cast<PasswordHint*>(hint)->password(), QStringLiteral("Line.Pass"));
    QCOMPARE(hint->pos(),
             QPoint(qRound(2115 / view_->twipsPerPixelX()), qRound(15 / view_->twipsPerPixelY())));
    // Clicked near its top right corner, inside the hint, away from its top left.
    QTest::mouseClick(hint, Qt::LeftButton, {}, QPoint(hint->width() - 8, 8));
    QCOMPARE(clicks, 1);
}

// The window manager's close button hides the window as B_MIN does; it never ends the
// program (the window stays, and nothing else hears of it).
void MainWindowViewTest::windowManagerCloseActsAsMinimize() {
    showWindow();
    int minimised = 0;
    form_->B_MIN.onClick.connect([&] { ++minimised; });

    // close returns false when the close is refused, so the window stays.
    QVERIFY(!view_->close());
    // QTRY_COMPARE since the minimise may arrive through the event loop.
    QTRY_COMPARE(minimised, 1);
}

// Where the controls sit, as seen on the screen: the lock and the word "Password" to the
// left of the password field, on its row; the instance name at the left of the strip;
// the help pictures and links in the left column of the settings, under the TCP frame.
void MainWindowViewTest::controlsSitInTheirColumns() {
    openSettings();
    form_->AFF_INSTANCE.setCaption("_Line2");
    showWindow();
    auto at = [this](QWidget* widget) {
        return QRect(widget->mapTo(view_.get(), QPoint(0, 0)), widget->size());
    };
    const QRect field = at(widget(form_->INP_PASS));
    const QList<QLabel*> labels = view_->findChildren<QLabel*>();
    QLabel* word = nullptr;
    for (QLabel* label : labels) {
        if (label->text() == QStringLiteral("Password")) word = label;
    }
    QVERIFY(word);
    QVERIFY(at(word).right() < field.left());
    // Overlapping vertical spans put the word on the field's row.
    QVERIFY(at(word).top() < field.bottom() && at(word).bottom() > field.top());

    // 2115 twips is the hint's left edge, where the other tests move it.
    const int hintLeft = qRound(2115 / view_->twipsPerPixelX());
    QVERIFY(field.right() < hintLeft);
    QVERIFY(at(widget(form_->B_HLP2)).right() < hintLeft);
    const QRect instance = at(widget(form_->AFF_INSTANCE));
    QVERIFY(instance.left() < field.left() && instance.right() < hintLeft);
    // Subtracting the title bar and frame from the closed height gives the client height, so the
    // name stays in the part shown with the settings closed.
    QVERIFY(instance.bottom() < qRound(kHeightSettingsClosed / view_->twipsPerPixelY()) -
                                    (view_->frameGeometry().height() - view_->height()));

    const QRect tcp = at(widget(form_->FR_TCP));
    const QRect excel = at(widget(form_->FR_DDE));
    for (const Control* help : std::initializer_list<const Control*>{
             &form_->B_HLP, &form_->URL_SUPPORT, &form_->PIC_MANUAL, &form_->LNK_MANUAL}) {
        const QRect place = at(widget(*help));
        const QByteArray name = QByteArray::fromStdString(help->name());
        // Between the TCP frame's left edge and the Excel frame, below the TCP frame and inside
        // the window.
        QVERIFY2(place.left() >= tcp.left() && place.right() < excel.left(), name);
        QVERIFY2(place.top() > tcp.bottom() && place.bottom() < view_->height(), name);
    }
}

// A name too long for its label keeps its start and ends with an ellipsis.
void MainWindowViewTest::longInstanceNameKeepsItsStart() {
    auto* instance = widgetAs<QLabel>(form_->AFF_INSTANCE);
    form_->AFF_INSTANCE.setCaption("_Line2");
    QCOMPARE(instance->text(), QStringLiteral("_Line2"));

    form_->AFF_INSTANCE.setCaption("_Workshop line number two of the north building, bay 7");
    const QString shown = instance->text();
    QVERIFY2(shown.startsWith(QStringLiteral("_Workshop")), qPrintable(shown));
    // The name is cut at its end with a horizontal ellipsis, so its start stays.
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    // The shortened text fits the label's content width.
    QVERIFY(instance->fontMetrics().horizontalAdvance(shown) <= instance->contentsRect().width());
}

// The count of records waiting for the sheet shows beside the DDE status word while it
// has a caption, and not at all while its caption is empty; it takes a click.
void MainWindowViewTest::waitingCountShowsOnlyWithACaption() {
    openSettings();
    showWindow();
    auto* waiting = widgetAs<QLabel>(form_->AFF_DDE_WAITING);
    QVERIFY(waiting);
    QVERIFY(!waiting->isVisible());

    form_->AFF_DDE_WAITING.setCaption("12 waiting");
    QVERIFY(waiting->isVisible());
    QCOMPARE(waiting->text(), QStringLiteral("12 waiting"));
    const QWidget* status = widget(form_->AFF_DDE_STATUS);
    const QRect statusAt(status->mapTo(view_.get(), QPoint(0, 0)), status->size());
    const QRect waitingAt(waiting->mapTo(view_.get(), QPoint(0, 0)), waiting->size());
    // The count's right edge lies within the status word's span, and the count sits above it.
    QVERIFY(waitingAt.right() <= statusAt.right() && waitingAt.right() > statusAt.left());
    QVERIFY(waitingAt.bottom() <= statusAt.top());

    // A click on the count is the label's click, with the hand pointer over it.
    int clicks = 0;
    form_->AFF_DDE_WAITING.onClick.connect([&] { ++clicks; });
    QCOMPARE(waiting->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(waiting, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QTest::mouseClick(waiting, Qt::RightButton);
    // A right click is not the label's click.
    QCOMPARE(clicks, 1);

    form_->AFF_DDE_WAITING.setCaption("");
    QVERIFY(!waiting->isVisible());
}

// Pictures of the window for review: settings closed with the hint, open, and open with
// the error banner and an instance name.
void MainWindowViewTest::screenshots() {
    const QString folder = QStringLiteral(ORVO_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    // On a desktop (QT_QPA_PLATFORM=xcb, a window manager) also the window as the screen
    // shows it, title bar and frame included.
    auto save = [&](const QString& name) {
        QVERIFY(view_->grab().save(folder + "/" + name + ".png"));
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
        QTest::qWait(300);
        const QRect outer = view_->frameGeometry();
        // Window id 0 grabs from the whole screen, cut to the frame's rectangle so title bar and
        // frame are in the picture.
        QVERIFY(view_->screen()
                    ->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height())
                    .save(folder + "/" + name + "_desktop.png"));
    };
    colourTcpStatus(*form_);
    // The window's title carries the same instance suffix as the label.
    form_->setCaption(std::string(kDesignCaption) + "_Line2");
    form_->AFF_INSTANCE.setCaption("_Line2");
    form_->PIC_PASSWORD.move(2115, 15);
    form_->PIC_PASSWORD.setTag(kDefaultPassword.toStdString());
    form_->PIC_PASSWORD.setVisible(true);
    form_->resize(form_->width(), kHeightSettingsClosed);
    showWindow();
    save(QStringLiteral("settings_closed"));

    form_->PIC_PASSWORD.setVisible(false);
    form_->INP_PASS.setText("QZK.MARVELTOFNIGHT.JXU");
    form_->INP_PASS.setBackColour(colours::green);
    openSettings();
    form_->INP_IP_TCP.setText("192.168.1.20");
    form_->AFF_TCP_STATUS.setCaption("CONNECT");
    form_->AFF_DDE_STATUS.setCaption("CONNECT");
    form_->AFF_DDE_STATUS.setBackColour(colours::green);
    form_->INP_MACRO.setText("Macro1");
    form_->B_MACRO_TST.setEnabled(true);
    form_->B_TST_ORVO.setEnabled(true);
    form_->AFF_DDE_WAITING.setCaption("3 waiting");
    save(QStringLiteral("settings_open"));

    form_->AFF_TCP_STATUS.setCaption("LISTEN");
    form_->FR_ERROR.setVisible(true);
    form_->AFF_DDE_STATUS.setCaption("Sheet or File Name Error");
    form_->AFF_DDE_STATUS.setBackColour(colours::red);
    form_->INP_EXCEL_SHEET.setBackColour(colours::red);
    form_->INP_EXCEL_NAME.setBackColour(colours::red);
    form_->B_TST_ORVO.setEnabled(false);
    save(QStringLiteral("error_banner"));

    // The sent-no-data state swaps the Excel frame for its warning.
    form_->FR_DDE.setVisible(false);
    form_->FR_NO_DATA.setVisible(true);
    form_->PIC_NO_DATA.setVisible(true);
    form_->SW_NO_DATA.setValue(1);
    save(QStringLiteral("sent_no_data"));
}

// QTEST_MAIN makes the application and runs every test slot; the moc include provides Q_OBJECT's
// code for a class defined in this source file.
QTEST_MAIN(MainWindowViewTest)
#include "main_window_view_test.moc"
