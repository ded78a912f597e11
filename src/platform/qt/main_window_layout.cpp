// The layout of the widget view: one widget per entry of the window's table
// (platform/window_layout.h), made by the factory of its kind. The binding of the widgets
// to the model lives in main_window_view.cpp.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "platform/qt/main_window_view.h"

namespace orvo::platform::qt {

using layout::Kind;

void MainWindowView::buildWindow() {
    areas_[layout::Area::Window] = this;
    for (const layout::Entry& entry : layout::kWindow) {
        QWidget* widget = make(entry, areas_.at(entry.parent));
        if (entry.opens != layout::Area::None) areas_[entry.opens] = widget;
    }
    settings_ = areas_.at(layout::Area::Settings);
}

QWidget* MainWindowView::area(layout::Area area) const {
    const auto found = areas_.find(area);
    return found == areas_.end() ? nullptr : found->second;
}

// The widget of one entry, at its place in `parent`.
QWidget* MainWindowView::make(const layout::Entry& entry, QWidget* parent) {
    const QString text = QString::fromLatin1(entry.text);
    const Place at = entry.place;
    switch (entry.kind) {
        case Kind::Text:
            return fixedText(tr(entry.text), parent, at);
        case Kind::BoldText:
            return fixedText(tr(entry.text), parent, at, true);
        case Kind::FixedPicture:
            return fixedPicture(text, parent, at);
        case Kind::Separator:
            return separator(parent, at);
        case Kind::Panel:
            return panel(parent, at);
        case Kind::TextBox:
            return textBox(shown<TextBox>(entry), parent, at);
        case Kind::Label:
            return wrappedLabel(shown<Label>(entry), parent, at);
        case Kind::ElidedLabel:
            return elidedLabel(shown<Label>(entry), parent, at);
        case Kind::StatusWord:
            return statusWord(shown<Label>(entry), parent, at);
        case Kind::Note:
            return note(shown<Label>(entry), parent, at);
        case Kind::Button:
            return button(shown<Button>(entry), parent, at);
        case Kind::PictureButton:
            return pictureButton(shown<Button>(entry), text, parent, at);
        case Kind::LargePictureButton:
            return largePictureButton(shown<Button>(entry), text, parent, at);
        case Kind::CheckBox:
            return checkBox(shown<CheckBox>(entry), parent, at);
        case Kind::OptionGroup:
            return optionGroup(shown<OptionGroup>(entry), parent, at);
        case Kind::Frame:
            return frame(shown<Frame>(entry), parent, at);
        case Kind::Picture:
            return picture(shown<Picture>(entry), text, parent, at);
        case Kind::PointingPicture:
            return pointingPicture(shown<Picture>(entry), text, parent, at);
        case Kind::Link:
            return link(shown<UrlLink>(entry), parent, at);
        case Kind::PasswordHint:
            return passwordHint(shown<Picture>(entry));
        case Kind::TrayHook:
            // The notification icon reaches pichook through the shell (QtShell).
            return nullptr;
    }
    return nullptr;
}

// The settings part below the strip; the window's height decides whether it is in sight.
QWidget* MainWindowView::panel(QWidget* parent, Place at) {
    auto* widget = new QWidget(parent);
    place(widget, at);
    return widget;
}

QFrame* MainWindowView::separator(QWidget* parent, Place at) {
    auto* widget = new QFrame(parent);
    widget->setFrameShape(QFrame::HLine);
    widget->setFrameShadow(QFrame::Sunken);
    place(widget, at);
    return widget;
}

QLabel* MainWindowView::wrappedLabel(Label& label, QWidget* parent, Place at) {
    QLabel* widget = this->label(label, parent, at);
    widget->setWordWrap(true);
    return widget;
}

QToolButton* MainWindowView::largePictureButton(Button& button, const QString& icon,
                                                QWidget* parent, Place at) {
    QToolButton* widget = pictureButton(button, icon, parent, at);
    widget->setIconSize(QSize(24, 24));
    return widget;
}

QLabel* MainWindowView::pointingPicture(Picture& picture, const QString& icon, QWidget* parent,
                                        Place at) {
    QLabel* widget = this->picture(picture, icon, parent, at);
    widget->setCursor(Qt::PointingHandCursor);
    return widget;
}

}  // namespace orvo::platform::qt
