#include "platform/qt/main_window_view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <initializer_list>

#include "platform/qt/qt_text.h"
#include "platform/qt/view_widgets.h"
#include "platform/qt/x11_window_state.h"

namespace orvo::platform::qt {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr int kIconSize = 20;

// The window is laid out for a font as narrow as the one it was designed with: the
// longest field caption fits this width. Wider fonts are set smaller.
constexpr int kCaptionWidthTwips = 1320;
constexpr qreal kLargestFontPoints = 8.25;
constexpr qreal kSmallestFontPoints = 6.5;

// Widths in twips.
constexpr int kLeftColumnTwips = 2250;
constexpr int kNumberFieldTwips = 660;
constexpr int kDdeStatusTwips = 2100;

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

// A fixed text of the window, such as the caption in front of a field.
QLabel* windowText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(4);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    if (stretchAtEnd) layout->addStretch(1);
    return layout;
}

}  // namespace

MainWindowView::MainWindowView(F_MAIN& form, QString defaultPassword, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      form_(form),
      defaultPassword_(std::move(defaultPassword)) {
    setFont(designFont(font(), tr("Excel sheet name:"), pixelsX(kCaptionWidthTwips)));
    setWindowIcon(svgIcon(QStringLiteral("tray"), QSize(32, 32)));

    buildTopStrip();
    settings_ = buildSettings();

    widgets_[&form_] = this;
    form_.changed.connect([guard = QPointer<MainWindowView>(this)](Property property) {
        if (!guard) return;
        if (property == Property::Text) guard->setWindowTitle(toQt(guard->form_.caption()));
        if (property == Property::Size) guard->applyFormSize();
    });
    setWindowTitle(toQt(form_.caption()));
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

void MainWindowView::closeEvent(QCloseEvent* event) {
    Q_EMIT unloadRequested();
    event->accept();
}

// The show event comes before the window is mapped.
void MainWindowView::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        setWindowManagerState(*this, "_NET_WM_STATE_SKIP_TASKBAR", !inTaskBar_,
                              Mapping::AboutToMap);
    }
    QWidget::showEvent(event);
}

void MainWindowView::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        // A hidden window holds no focus: showing it again gives its field the focus anew.
        focused_ = nullptr;
        // Shown again, the window comes back where it was, as the user may have moved it;
        // left to itself the window manager would place it anew.
        if (placed_ && windowHandle()) windowHandle()->setFramePosition(pos());
    }
    QWidget::hideEvent(event);
}

void MainWindowView::moveEvent(QMoveEvent* event) {
    // A move from the window system: the window manager placed the window, or the user
    // moved it.
    if (event->spontaneous()) placed_ = true;
    QWidget::moveEvent(event);
}

// ---- Layout ---------------------------------------------------------------------------

// The strip that stays in sight with the settings closed. Places are in twips, like the
// hint's place that the program sets.
void MainWindowView::buildTopStrip() {
    auto* lock = new QLabel(this);
    lock->setPixmap(svgPixmap(QStringLiteral("lock"), QSize(kIconSize, kIconSize), this));
    place(lock, 120, 90, 300, 300);
    QLabel* passwordWord = windowText(tr("Password"), this);
    QFont bold = passwordWord->font();
    bold.setBold(true);
    passwordWord->setFont(bold);
    place(passwordWord, 480, 90, 1140, 300);
    place(pictureButton(form_.B_HLP2, QStringLiteral("question"), this), 1680, 60, 360, 360);
    place(textBox(form_.INP_PASS, this), 120, 450, 1920, 330);

    QLabel* instance = label(form_.AFF_INSTANCE, this);
    instance->setAlignment(Qt::AlignCenter);
    place(instance, 120, 840, 1920, 240);

    QToolButton* minimise = pictureButton(form_.B_MIN, QStringLiteral("minimize_tray"), this);
    minimise->setIconSize(QSize(24, 24));
    place(minimise, form_.width() - 540, 90, 420, 420);

    auto* hint = new PasswordHint(defaultPassword_, this);
    hookPictureMouse(form_.PIC_PASSWORD, hint);
    bind(form_.PIC_PASSWORD, hint, [this, hint](Property property) {
        if (property == Property::Position || property == Property::Size) {
            const Picture& picture = form_.PIC_PASSWORD;
            place(hint, picture.left(), picture.top(), picture.width(), picture.height());
        }
    });
    hint->raise();
}

// The settings part below the strip, laid out once at its full height; the window's own
// height decides how much of it is in sight.
QWidget* MainWindowView::buildSettings() {
    auto* settings = new QWidget(this);
    place(settings, 0, kHeightSettingsClosed, form_.width(),
          kHeightSettingsOpen - kHeightSettingsClosed);

    auto* leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(3);
    leftColumn->addWidget(buildTcpFrame(settings));
    leftColumn->addSpacing(4);
    leftColumn->addWidget(windowText(tr("Run macro:"), settings));
    leftColumn->addLayout(row({textBox(form_.INP_MACRO, settings),
                               pictureButton(form_.B_MACRO_TST, QStringLiteral("play"), settings)},
                              false));
    leftColumn->addWidget(checkBox(form_.SW_NO_DATA, settings));
    leftColumn->addStretch(1);

    auto* excelPlace = new QGridLayout;
    excelPlace->addWidget(buildExcelFrame(settings), 0, 0);
    excelPlace->addWidget(buildNoDataFrame(settings), 0, 0);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->setSpacing(6);
    bottomRow->addWidget(buildHelpLinks(settings));
    bottomRow->addStretch(1);
    bottomRow->addWidget(button(form_.Command1, settings));
    bottomRow->addWidget(pictureButton(form_.B_SAVE_CFG, QStringLiteral("save"), settings));
    bottomRow->addWidget(pictureButton(form_.Command2, QStringLiteral("minimize_tray"), settings));

    auto* rightColumn = new QVBoxLayout;
    rightColumn->setSpacing(4);
    rightColumn->addLayout(excelPlace);
    rightColumn->addStretch(1);
    rightColumn->addLayout(bottomRow);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    columns->addLayout(leftColumn);
    columns->addLayout(rightColumn, 1);

    auto* separator = new QFrame(settings);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(settings);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->setSpacing(2);
    layout->addWidget(separator);
    layout->addLayout(columns, 1);
    return settings;
}

// The TCP link: status word and reset, the address and the port, and the error banner.
QWidget* MainWindowView::buildTcpFrame(QWidget* parent) {
    QGroupBox* tcp = frame(form_.FR_TCP, parent);
    tcp->setFixedWidth(pixelsX(kLeftColumnTwips));

    QLabel* status = statusWord(form_.AFF_TCP_STATUS, tcp);

    QGroupBox* banner = frame(form_.FR_ERROR, tcp);
    QLabel* error = label(form_.AFF_ERROR, banner);
    error->setWordWrap(true);
    error->setMargin(2);
    auto* bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(3, 2, 3, 3);
    bannerLayout->setSpacing(3);
    bannerLayout->addWidget(picture(form_.PIC_ERROR, QStringLiteral("error"), 16, banner), 0,
                            Qt::AlignTop);
    bannerLayout->addWidget(error, 1);

    auto* layout = new QGridLayout(tcp);
    layout->setContentsMargins(5, 2, 5, 5);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(3);
    layout->addWidget(status, 0, 0, 1, 2);
    layout->addWidget(button(form_.B_IP_RESET, tcp), 0, 2);
    layout->addWidget(windowText(tr("IP:"), tcp), 1, 0);
    layout->addWidget(textBox(form_.INP_IP_TCP, tcp), 1, 1, 1, 2);
    layout->addWidget(windowText(tr("Port:"), tcp), 2, 0);
    layout->addWidget(textBox(form_.INP_IP_PORT, tcp), 2, 1, 1, 2);
    layout->addWidget(banner, 3, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    return tcp;
}

// The Excel target and cursor fields with the status word and Test DDE at their right,
// then the language and the date and time options.
QWidget* MainWindowView::buildExcelFrame(QWidget* parent) {
    QGroupBox* excel = frame(form_.FR_DDE, parent);
    auto number = [&](TextBox& box) {
        QLineEdit* edit = textBox(box, excel);
        edit->setFixedWidth(pixelsX(kNumberFieldTwips));
        return edit;
    };
    const int statusWidth = pixelsX(kDdeStatusTwips);
    QLabel* status = statusWord(form_.AFF_DDE_STATUS, excel);
    status->setFixedWidth(statusWidth);
    QAbstractButton* testDde = button(form_.B_TST_ORVO, excel);
    testDde->setFixedWidth(statusWidth);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(4);
    fields->setVerticalSpacing(2);
    auto addRow = [&](const QString& caption, QHBoxLayout* content) {
        const int at = fields->rowCount();
        fields->addWidget(windowText(caption, excel), at, 0);
        fields->addLayout(content, at, 1);
    };
    addRow(tr("Excel file path:"),
           row({textBox(form_.INP_EXCEL_PATH, excel),
                pictureButton(form_.B_OPEN_FILE, QStringLiteral("open_folder"), excel)},
               false));
    QHBoxLayout* name = row({textBox(form_.INP_EXCEL_NAME, excel)}, false);
    name->addSpacing(6);
    name->addWidget(status);
    addRow(tr("Excel file name:"), name);
    QHBoxLayout* sheet = row({textBox(form_.INP_EXCEL_SHEET, excel)}, false);
    sheet->addSpacing(6);
    sheet->addWidget(testDde);
    addRow(tr("Excel sheet name:"), sheet);
    QHBoxLayout* range =
        row({number(form_.INP_MIN_ROW), windowText(tr("to"), excel), number(form_.INP_MAX_ROW)});
    range->insertSpacing(3, 14);
    range->insertWidget(4, windowText(tr("Excel Column:"), excel));
    range->insertWidget(5, number(form_.INP_THE_COL));
    addRow(tr("Excel Row:"), range);
    QHBoxLayout* current = row({number(form_.INP_CUR_ROW), button(form_.B_RES_CURROW, excel)});
    current->insertSpacing(2, 10);
    current->insertWidget(3, checkBox(form_.SW_RESET_ON_CONNECT, excel));
    addRow(tr("Row:"), current);

    auto* cellOptions = new QVBoxLayout;
    cellOptions->setSpacing(2);
    cellOptions->addStretch(1);
    cellOptions->addWidget(checkBox(form_.SW_ADD_DATE, excel));
    cellOptions->addWidget(checkBox(form_.SW_ADD_TIME, excel));
    auto* options = new QHBoxLayout;
    options->setSpacing(12);
    options->addWidget(optionGroup(form_.SW_LANGUE, excel));
    options->addLayout(cellOptions);
    options->addStretch(1);

    auto* layout = new QVBoxLayout(excel);
    layout->setContentsMargins(6, 2, 6, 5);
    layout->setSpacing(3);
    layout->addLayout(fields);
    layout->addLayout(options);
    return excel;
}

QWidget* MainWindowView::buildNoDataFrame(QWidget* parent) {
    QGroupBox* noData = frame(form_.FR_NO_DATA, parent);
    QLabel* text = label(form_.AFF_NO_DATA, noData);
    text->setWordWrap(true);
    auto* layout = new QHBoxLayout(noData);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(picture(form_.PIC_NO_DATA, QStringLiteral("no_data"), 48, noData), 0,
                      Qt::AlignTop);
    layout->addWidget(text, 1, Qt::AlignTop);
    return noData;
}

// The help pictures, each before its link.
QWidget* MainWindowView::buildHelpLinks(QWidget* parent) {
    auto* help = new QWidget(parent);
    QLabel* manual = picture(form_.PIC_MANUAL, QStringLiteral("manual"), kIconSize, help);
    manual->setCursor(Qt::PointingHandCursor);
    QLabel* support = picture(form_.B_HLP, QStringLiteral("support"), kIconSize, help);
    support->setCursor(Qt::PointingHandCursor);
    QHBoxLayout* layout =
        row({support, link(form_.URL_SUPPORT, help), manual, link(form_.LNK_MANUAL, help)}, false);
    layout->insertSpacing(2, 10);
    layout->setContentsMargins(0, 0, 0, 0);
    help->setLayout(layout);
    return help;
}

// ---- Builders -------------------------------------------------------------------------

QLineEdit* MainWindowView::textBox(TextBox& box, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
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
    bind(box, edit, [&box, edit](Property property) {
        if (property != Property::Text) return;
        const QString text = toQt(box.text());
        if (edit->text() == text) return;
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    });
    return edit;
}

QLabel* MainWindowView::label(Label& label, QWidget* parent) {
    QLabel* widget = windowText(QString(), parent);
    widget->setAutoFillBackground(true);
    bind(label, widget, [&label, widget](Property property) {
        if (property == Property::Text) widget->setText(toQt(label.caption()));
    });
    return widget;
}

// A status word: a sunken panel with the word centred.
QLabel* MainWindowView::statusWord(Label& word, QWidget* parent) {
    QLabel* widget = label(word, parent);
    widget->setAlignment(Qt::AlignCenter);
    widget->setFrameShape(QFrame::Panel);
    widget->setFrameShadow(QFrame::Sunken);
    return widget;
}

QAbstractButton* MainWindowView::button(Button& button, QWidget* parent) {
    auto* widget = new QPushButton(toQt(button.caption), parent);
    widget->setAutoDefault(false);
    // Sized to the caption rather than to the style's wide minimum.
    const QString shown = widget->text().remove(QLatin1Char('&'));
    widget->setFixedWidth(widget->fontMetrics().horizontalAdvance(shown) + 20);
    connect(widget, &QPushButton::clicked, this, [&button] { button.click(); });
    bind(button, widget);
    return widget;
}

QToolButton* MainWindowView::pictureButton(Button& button, const QString& icon, QWidget* parent) {
    auto* widget = new QToolButton(parent);
    widget->setIcon(svgIcon(icon, QSize(kIconSize, kIconSize), this));
    widget->setIconSize(QSize(kIconSize - 2, kIconSize - 2));
    // Like a push button, a click takes the focus, so the field left behind hears of it.
    widget->setFocusPolicy(Qt::StrongFocus);
    connect(widget, &QToolButton::clicked, this, [&button] { button.click(); });
    bind(button, widget);
    return widget;
}

QCheckBox* MainWindowView::checkBox(CheckBox& box, QWidget* parent) {
    auto* widget = new QCheckBox(toQt(box.caption), parent);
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

QGroupBox* MainWindowView::optionGroup(OptionGroup& group, QWidget* parent) {
    auto* widget = new QGroupBox(toQt(group.frameCaption), parent);
    auto* buttons = new QButtonGroup(widget);
    auto* layout = new QGridLayout(widget);
    layout->setContentsMargins(6, 0, 6, 2);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(0);
    const int count = static_cast<int>(group.captions.size());
    const int perRow = (count + 1) / 2;
    for (int index = 0; index < count; ++index) {
        auto* option = new QRadioButton(toQt(group.captions[index]), widget);
        buttons->addButton(option, index);
        layout->addWidget(option, index / perRow, index % perRow);
    }
    auto show = [&group, buttons] {
        const QSignalBlocker blocker(buttons);
        if (QAbstractButton* selected = buttons->button(group.selected()))
            selected->setChecked(true);
    };
    connect(buttons, &QButtonGroup::idClicked, this, [&group, show](int index) {
        group.select(index);
        show();
    });
    bind(group, widget, [show](Property property) {
        if (property == Property::Value) show();
    });

    // The button that asks for the words of the other language follows its option.
    if (&group == &form_.SW_LANGUE) {
        QAbstractButton* other = button(form_.B_SELECT_LANGUAGE_OTHER, widget);
        other->setFixedHeight(buttons->button(0)->sizeHint().height() + 2);
        layout->addWidget(other, (count - 1) / perRow, perRow);
    }
    return widget;
}

QGroupBox* MainWindowView::frame(Frame& frame, QWidget* parent) {
    auto* widget = new QGroupBox(toQt(frame.caption), parent);
    widget->setAutoFillBackground(true);
    bind(frame, widget);
    return widget;
}

QLabel* MainWindowView::picture(Picture& picture, const QString& icon, int size, QWidget* parent) {
    auto* widget = new QLabel(parent);
    widget->setPixmap(svgPixmap(icon, QSize(size, size), this));
    widget->setFixedSize(size, size);
    hookPictureMouse(picture, widget);
    bind(picture, widget);
    return widget;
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
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                widget->rect().contains(mouse->position().toPoint())) {
                picture.click();
            }
        }
    });
}

QLabel* MainWindowView::link(UrlLink& link, QWidget* parent) {
    QLabel* widget = windowText(QString(), parent);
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
        if (property == Property::Text) widget->setText(toQt(link.text()));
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

void MainWindowView::applyFormSize() {
    setFixedSize(pixelsX(form_.width()), pixelsY(form_.height()));
    // Out of sight, the settings take no keyboard focus either: Tab from the password
    // field must not reach them while they are closed.
    settings_->setVisible(form_.height() > kHeightSettingsClosed);
}

int MainWindowView::pixelsX(int twips) const {
    return qRound(twips / twipsPerPixelX());
}
int MainWindowView::pixelsY(int twips) const {
    return qRound(twips / twipsPerPixelY());
}

void MainWindowView::place(QWidget* widget, int left, int top, int width, int height) const {
    widget->setGeometry(pixelsX(left), pixelsY(top), pixelsX(width), pixelsY(height));
}

}  // namespace orvo::platform::qt
