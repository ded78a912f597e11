#include "platform/qt/main_window_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/qt/qt_text.h"
#include "platform/qt/view_widgets.h"
#include "platform/qt/x11_window_state.h"

namespace orvo::platform::qt {

namespace {

constexpr double kTwipsPerInch = 1440.0;

// The window is laid out for a font as narrow as the one it was designed with: the
// longest field caption fits its width (layout::kCaptionWidth). Wider fonts are set smaller.
constexpr qreal kLargestFontPoints = 8.25;
constexpr qreal kSmallestFontPoints = 6.5;

QPalette::ColorRole backRole(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget)) return QPalette::Base;
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget)) {
        return QPalette::Button;
    }
    return QPalette::Window;
}

QList<QPalette::ColorRole> foreRoles(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget)) return {QPalette::Text};
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget)) {
        return {QPalette::ButtonText};
    }
    return {QPalette::WindowText, QPalette::Text};
}

// The colours of a control on its widget. The disabled look stays the style's own.
void applyColours(const Control& control, QWidget* widget) {
    const QPalette& system = QGuiApplication::palette();
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, backRole(widget), toQColor(control.backColour(), system));
        for (QPalette::ColorRole role : foreRoles(widget)) {
            palette.setColor(group, role, toQColor(control.foreColour(), system));
        }
    }
    widget->setPalette(palette);
}

// The largest size of `font`, down to the smallest allowed, at which `caption` fits `width`.
QFont designFont(QFont font, const QString& caption, int width) {
    for (qreal points = kLargestFontPoints; points > kSmallestFontPoints; points -= 0.25) {
        font.setPointSizeF(points);
        if (QFontMetrics(font).horizontalAdvance(caption) <= width) return font;
    }
    font.setPointSizeF(kSmallestFontPoints);
    return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The side of a picture drawn in `place`: as large as it fits, in pixels.
QSize iconSize(const QWidget* widget) {
    const int side = std::min(widget->width(), widget->height());
    return {side, side};
}

}  // namespace

MainWindowView::MainWindowView(F_MAIN& form, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), form_(form) {
    setFont(designFont(font(), QString::fromLatin1(layout::kLongestCaption),
                       pixelsX(layout::kCaptionWidth)));
    setWindowIcon(svgIcon(QStringLiteral("tray"), QSize(32, 32)));

    buildWindow();

    widgets_[&form_] = this;
    form_.changed.connect([guard = QPointer<MainWindowView>(this)](Property property) {
        if (!guard) return;
        if (property == Property::Text) guard->setWindowTitle(toQt(guard->form_.caption()));
        if (property == Property::Size) guard->applyFormSize();
    });
    setWindowTitle(toQt(form_.caption()));
    watchWindowManagerFrame(*this, [this] { applyFormSize(); });
    applyFormSize();
}

QWidget* MainWindowView::widgetFor(const Control& control) const {
    const auto found = widgets_.find(&control);
    return found == widgets_.end() ? nullptr : found->second;
}

double MainWindowView::twipsPerPixelX() const {
    return kTwipsPerInch / logicalDpiX();
}
double MainWindowView::twipsPerPixelY() const {
    return kTwipsPerInch / logicalDpiY();
}

void MainWindowView::setInTaskBar(bool shown) {
    inTaskBar_ = shown;
    if (isVisible()) {
        setWindowManagerState(*this, "_NET_WM_STATE_SKIP_TASKBAR", !shown, Mapping::Mapped);
    }
}

// Window managers such as openbox give the window close and minimise buttons whatever
// it asks for. Neither ends the program nor leaves it iconified: both hide the window as
// B_MIN does, and the icon brings it back. The program ends through its Close button.
void MainWindowView::closeEvent(QCloseEvent* event) {
    event->ignore();
    minimiseFromWindowManager();
}

void MainWindowView::changeEvent(QEvent* event) {
    // A spontaneous change comes from the window manager; the program's own are not.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous() && isMinimized() &&
        isVisible()) {
        minimiseFromWindowManager();
    }
    QWidget::changeEvent(event);
}

// The window is restored before it hides: a window hidden while minimised would come back
// as an icon on its next show.
void MainWindowView::minimiseFromWindowManager() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
            form_.B_MIN.click();
        },
        Qt::QueuedConnection);
}

// The show event comes before the window is mapped.
void MainWindowView::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        setWindowManagerState(*this, "_NET_WM_STATE_SKIP_TASKBAR", !inTaskBar_,
                              Mapping::AboutToMap);
    }
    // The window now has its native window, and with it whatever frame is known so far;
    // a window manager tells of its frame later, when it takes the window on.
    applyFormSize();
    QWidget::showEvent(event);
}

void MainWindowView::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        // A hidden window holds no focus: showing it again gives its field the focus anew.
        focused_ = nullptr;
        // Shown again, the window comes back where it was, as the user may have moved it;
        // left to itself the window manager would place it anew. The place is that of the
        // inside: the frame is the window manager's, unknown while the window is hidden.
        if (placed_ && windowHandle()) windowHandle()->setPosition(geometry().topLeft());
    }
    QWidget::hideEvent(event);
}

void MainWindowView::moveEvent(QMoveEvent* event) {
    // A move from the window system: the window manager placed the window, or the user
    // moved it.
    if (event->spontaneous()) placed_ = true;
    QWidget::moveEvent(event);
}

// ---- Builders -------------------------------------------------------------------------

// A fixed text of the window, such as the caption in front of a field.
QLabel* MainWindowView::fixedText(const QString& text, QWidget* parent, Place at, bool bold) {
    QLabel* widget = plainLabel(text, parent);
    if (bold) {
        QFont font = widget->font();
        font.setBold(true);
        widget->setFont(font);
    }
    place(widget, at);
    return widget;
}

// A picture bound to no control, such as the lock before the password field.
QLabel* MainWindowView::fixedPicture(const QString& icon, QWidget* parent, Place at) {
    auto* widget = new QLabel(parent);
    place(widget, at);
    widget->setPixmap(svgPixmap(icon, iconSize(widget), this));
    widget->setAlignment(Qt::AlignCenter);
    return widget;
}

QLineEdit* MainWindowView::textBox(TextBox& box, QWidget* parent, Place at) {
    auto* edit = new QLineEdit(parent);
    place(edit, at);
    if (box.masked) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    if (box.maxLength > 0)
        edit->setValidator(new LengthLimit(static_cast<int>(box.maxLength), edit));

    // textEdited comes from the user only, so the model's own changes never come back.
    connect(edit, &QLineEdit::textEdited, this,
            [&box](const QString& text) { box.setText(fromQt(text)); });
    new EventHook(edit, [this, &box, edit](QEvent* event) {
        switch (event->type()) {
            case QEvent::FocusIn:
                if (focused_ != edit) {
                    focused_ = edit;
                    box.gotFocus();
                }
                break;
            case QEvent::FocusOut: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
                if (focused_ == edit) {
                    focused_ = nullptr;
                    box.lostFocus();
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton &&
                    edit->rect().contains(mouse->position().toPoint())) {
                    box.click();
                }
                break;
            }
            default:
                break;
        }
    });
    const auto show = [&box, edit] {
        const QString text = toQt(box.text());
        if (edit->text() == text) return;
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    };
    // The program may change a field many times in one turn of the event loop (the
    // current row, at every record of a burst): the first change shows at once, the
    // last one once the turn ends, and none in between, each of which would lay the
    // field out again.
    bind(box, edit, [show, edit, showLater = std::make_shared<bool>(false)](Property property) {
        if (property != Property::Text || *showLater) return;
        show();
        *showLater = true;
        QTimer::singleShot(0, edit, [show, showLater] {
            *showLater = false;
            show();
        });
    });
    return edit;
}

QLabel* MainWindowView::label(Label& label, QWidget* parent, Place at, Qt::Alignment alignment) {
    QLabel* widget = plainLabel(QString(), parent);
    widget->setAutoFillBackground(true);
    widget->setAlignment(alignment);
    place(widget, at);
    bind(label, widget, [&label, widget](Property property) {
        if (property == Property::Text) widget->setText(toQt(label.caption()));
    });
    return widget;
}

// A label whose caption, when too long for its place, keeps its start and ends with "...".
QLabel* MainWindowView::elidedLabel(Label& label, QWidget* parent, Place at) {
    QLabel* widget = this->label(label, parent, at, Qt::AlignCenter);
    auto elide = [&label, widget] {
        const int room = widget->contentsRect().width() - 2 * widget->margin();
        widget->setText(
            widget->fontMetrics().elidedText(toQt(label.caption()), Qt::ElideRight, room));
    };
    elide();
    label.changed.connect([elide](Property property) {
        if (property == Property::Text || property == Property::Font) elide();
    });
    return widget;
}

// A status word: a sunken panel with the word centred.
QLabel* MainWindowView::statusWord(Label& word, QWidget* parent, Place at) {
    QLabel* widget = label(word, parent, at, Qt::AlignCenter);
    widget->setFrameShape(QFrame::Panel);
    widget->setFrameShadow(QFrame::Sunken);
    return widget;
}

// A note at the right of its place that shows only while its caption says something; a
// click on it is its click.
QLabel* MainWindowView::note(Label& note, QWidget* parent, Place at) {
    QLabel* widget = label(note, parent, at, Qt::AlignRight | Qt::AlignVCenter);
    widget->setCursor(Qt::PointingHandCursor);
    new EventHook(widget, [&note, widget](QEvent* event) {
        if (isClick(event, widget)) note.click();
    });
    auto show = [&note, widget] { widget->setVisible(note.visible() && !note.caption().empty()); };
    show();
    note.changed.connect([show](Property property) {
        if (property == Property::Text || property == Property::Visible) show();
    });
    return widget;
}

QAbstractButton* MainWindowView::button(Button& button, QWidget* parent, Place at) {
    auto* widget = new QPushButton(toQt(button.caption), parent);
    widget->setAutoDefault(false);
    place(widget, at);
    connect(widget, &QPushButton::clicked, this, [&button] { button.click(); });
    bind(button, widget);
    return widget;
}

QToolButton* MainWindowView::pictureButton(Button& button, const QString& icon, QWidget* parent,
                                           Place at) {
    auto* widget = new QToolButton(parent);
    const QSize size(pixelsX(layout::kButtonIcon), pixelsX(layout::kButtonIcon));
    widget->setIcon(svgIcon(icon, size, this));
    widget->setIconSize(size - QSize(2, 2));
    // Like a push button, a click takes the focus, so the field left behind hears of it.
    widget->setFocusPolicy(Qt::StrongFocus);
    place(widget, at);
    connect(widget, &QToolButton::clicked, this, [&button] { button.click(); });
    bind(button, widget);
    return widget;
}

QCheckBox* MainWindowView::checkBox(CheckBox& box, QWidget* parent, Place at) {
    auto* widget = new QCheckBox(toQt(box.caption), parent);
    place(widget, at);
    auto show = [&box, widget] {
        const QSignalBlocker blocker(widget);
        widget->setTristate(box.value() == 2);
        widget->setCheckState(box.value() == 0   ? Qt::Unchecked
                              : box.value() == 1 ? Qt::Checked
                                                 : Qt::PartiallyChecked);
    };
    // clicked comes from the user only; the box then shows what the model holds.
    connect(widget, &QCheckBox::clicked, this, [&box, widget, show] {
        box.setValue(widget->checkState() == Qt::Checked ? 1 : 0);
        show();
    });
    bind(box, widget, [show](Property property) {
        if (property == Property::Value) show();
    });
    return widget;
}

// A click on an option, selected or not, is the option's click.
QGroupBox* MainWindowView::optionGroup(OptionGroup& group, QWidget* parent, Place at) {
    auto* widget = new QGroupBox(toQt(group.frameCaption), parent);
    place(widget, at);
    auto* buttons = new QButtonGroup(widget);
    const int count = static_cast<int>(group.captions.size());
    const int perRow = (count + 1) / 2;
    for (int index = 0; index < count; ++index) {
        auto* option = new QRadioButton(toQt(group.captions[index]), widget);
        place(option, layout::languageOption(index, perRow));
        buttons->addButton(option, index);
    }
    auto show = [&group, buttons] {
        const QSignalBlocker blocker(buttons);
        if (QAbstractButton* selected = buttons->button(group.selected()))
            selected->setChecked(true);
    };
    connect(buttons, &QButtonGroup::idClicked, this, [&group, show](int index) {
        group.click(index);
        show();
    });
    bind(group, widget, [show](Property property) {
        if (property == Property::Value) show();
    });

    // The button that asks for the words of the other language follows its option.
    if (&group == &form_.SW_LANGUE) {
        button(form_.B_SELECT_LANGUAGE_OTHER, widget,
               layout::otherLanguageButton(count - 1, perRow));
    }
    return widget;
}

QGroupBox* MainWindowView::frame(Frame& frame, QWidget* parent, Place at) {
    auto* widget = new QGroupBox(toQt(frame.caption), parent);
    widget->setAutoFillBackground(true);
    place(widget, at);
    bind(frame, widget);
    return widget;
}

QLabel* MainWindowView::picture(Picture& picture, const QString& icon, QWidget* parent, Place at) {
    QLabel* widget = fixedPicture(icon, parent, at);
    hookPictureMouse(picture, widget);
    bind(picture, widget);
    return widget;
}

// The program places the hint (Position, Size) and names the password it shows (Tag); it
// lies above the strip's other controls.
QWidget* MainWindowView::passwordHint(Picture& picture) {
    auto* hint = new PasswordHint(this);
    hookPictureMouse(picture, hint);
    bind(picture, hint, [this, &picture, hint](Property property) {
        if (property == Property::Tag) hint->setPassword(toQt(picture.tag()));
        if (property == Property::Position || property == Property::Size) {
            place(hint, {picture.left(), picture.top(), picture.width(), picture.height()});
        }
    });
    hint->raise();
    return hint;
}

void MainWindowView::hookPictureMouse(Picture& picture, QWidget* widget) {
    widget->setMouseTracking(true);
    new EventHook(widget, [this, &picture, widget](QEvent* event) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF at = mouse->position();
            picture.mouseMove(windowButtons(mouse->buttons()), windowShift(mouse->modifiers()),
                              static_cast<float>(at.x() * twipsPerPixelX()),
                              static_cast<float>(at.y() * twipsPerPixelY()));
        } else if (isClick(event, widget)) {
            picture.click();
        }
    });
}

// The link label: its text underlined; the label takes the size of its text.
QLabel* MainWindowView::link(UrlLink& link, QWidget* parent, Place at) {
    QLabel* widget = plainLabel(QString(), parent);
    place(widget, at);
    widget->setAutoFillBackground(true);
    widget->setCursor(Qt::PointingHandCursor);
    QFont underlined = widget->font();
    underlined.setUnderline(true);
    widget->setFont(underlined);
    new EventHook(widget, [this, &link](QEvent* event) {
        if (event->type() != QEvent::MouseButtonPress) return;
        Q_EMIT linkPressed(&link, windowButtons(static_cast<QMouseEvent*>(event)->button()));
    });
    bind(link, widget, [&link, widget](Property property) {
        if (property != Property::Text) return;
        widget->setText(toQt(link.text()));
        widget->resize(widget->sizeHint());
    });
    return widget;
}

// ---- Binding --------------------------------------------------------------------------

void MainWindowView::bind(Control& control, QWidget* widget, std::function<void(Property)> apply) {
    widgets_[&control] = widget;
    auto update = [this, &control, guard = QPointer<QWidget>(widget),
                   apply = std::move(apply)](Property property) {
        if (!guard) return;
        applyCommon(control, guard, property);
        if (apply) apply(property);
    };
    for (Property property : {Property::Text, Property::Value, Property::Visible, Property::Enabled,
                              Property::BackColour, Property::ForeColour, Property::Font,
                              Property::ToolTip, Property::Position, Property::Size}) {
        update(property);
    }
    control.changed.connect(std::move(update));
}

void MainWindowView::applyCommon(const Control& control, QWidget* widget, Property property) {
    switch (property) {
        case Property::Visible:
            widget->setVisible(control.visible());
            break;
        case Property::Enabled:
            widget->setEnabled(control.enabled());
            break;
        case Property::BackColour:
        case Property::ForeColour:
            applyColours(control, widget);
            break;
        case Property::Font: {
            QFont font = widget->font();
            font.setBold(control.bold());
            widget->setFont(font);
            break;
        }
        case Property::ToolTip:
            widget->setToolTip(toQt(control.toolTip()));
            break;
        default:
            break;
    }
}

// The model's sizes are outer sizes: the window manager's frame, once it is known, comes
// off them.
void MainWindowView::applyFormSize() {
    const QMargins frame = frameAround();
    setFixedSize(pixelsX(form_.width()) - frame.left() - frame.right(),
                 pixelsY(form_.height()) - frame.top() - frame.bottom());
    // Out of sight, the settings take no keyboard focus either: Tab from the password
    // field must not reach them while they are closed.
    settings_->setVisible(form_.height() > kHeightSettingsClosed);
}

// The frame around the window: on X11 as the window manager last set it, elsewhere as Qt
// knows it. (Asked on X11 while no window manager holds the window, Qt would take a frame
// of nothing and place the window by it when it is shown again.)
QMargins MainWindowView::frameAround() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return windowHandle() ? windowHandle()->frameMargins() : QMargins();
    }
    if (const std::optional<QMargins> frame = windowManagerFrame(*this)) frame_ = *frame;
    return frame_;
}

int MainWindowView::pixelsX(int twips) const {
    return qRound(twips / twipsPerPixelX());
}
int MainWindowView::pixelsY(int twips) const {
    return qRound(twips / twipsPerPixelY());
}

void MainWindowView::place(QWidget* widget, Place at) const {
    widget->setGeometry(pixelsX(at.left), pixelsY(at.top), pixelsX(at.width), pixelsY(at.height));
}

}  // namespace orvo::platform::qt
