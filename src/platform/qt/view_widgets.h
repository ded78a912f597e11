#pragma once
// Small pieces the widget view is built from: pictures drawn from the program's SVG
// resources, colour and mouse conversions between the window model and Qt, an event
// hook, the length limit of a text box and the password hint.

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QValidator>
#include <QWidget>
#include <functional>

#include "core/colour.h"

class QEvent;
class QPalette;

namespace orvo::platform::qt {

// Changes a window's flags in place. QWidget::setWindowFlags would hide the window and
// show it anew, which takes the focus from it and races the window manager.
void changeWindowFlags(QWidget& window, Qt::WindowFlags flags);

// One of the program's pictures (":/orvo/icons/<name>.svg") drawn at a size in pixels,
// sharp on the screen of `widget`.
QPixmap svgPixmap(const QString& name, QSize size, const QWidget* widget = nullptr);
QIcon svgIcon(const QString& name, QSize size, const QWidget* widget = nullptr);

// A window colour as Qt shows it: a system colour, and the classic window face that the
// links were given to blend in, are taken from `system`, the application's palette.
QColor toQColor(Colour colour, const QPalette& system);

// Mouse buttons and shift keys as the window reports them: bit 0 left, 1 right, 2 middle;
// bit 0 Shift, 1 Ctrl, 2 Alt.
int windowButtons(Qt::MouseButtons buttons);
int windowShift(Qt::KeyboardModifiers modifiers);

// Whether `event` ends a click on `widget`: the left button released over it.
bool isClick(const QEvent* event, const QWidget* widget);

// Watches the events of one widget without consuming any; lives as long as the widget.
class EventHook : public QObject {
  public:
    EventHook(QWidget* widget, std::function<void(QEvent*)> handler);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(QEvent*)> handler_;
};

// Limits what the user may type to a number of characters; text set by the program is
// shown in full (QLineEdit::setMaxLength would cut it).
class LengthLimit : public QValidator {
  public:
    LengthLimit(int maxLength, QObject* parent) : QValidator(parent), maxLength_(maxLength) {}
    State validate(QString& input, int& position) const override;

  private:
    int maxLength_;
};

// The password hint: asks for the password in the field beside it, shows the default
// password in large letters and a small close mark. A click anywhere on it is the
// picture's click.
class PasswordHint : public QWidget {
  public:
    explicit PasswordHint(QWidget* parent);
    void setPassword(const QString& password);
    const QString& password() const { return password_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString password_;
};

}  // namespace orvo::platform::qt
