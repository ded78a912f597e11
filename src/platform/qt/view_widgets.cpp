/*
 * Helpers the Qt widget view draws and listens with: SVG resources rendered into pixmaps at the
 * widget's device pixel ratio, window colours resolved against a palette, Qt mouse buttons and
 * modifiers packed into the window's bit masks, and an event filter that hands each event of one
 * widget to a callback. PasswordHint paints itself from these pieces: a rounded frame, a pointer,
 * the close mark from svgPixmap, and two lines of text that fitted shrinks until they fit their
 * width.
 */
#include "platform/qt/view_widgets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QSvgRenderer>
#include <QWindow>
#include <utility>

#include "platform/window_layout.h"

namespace orvo::platform::qt {

namespace {

// For example "close_mark" gives ":/orvo/icons/close_mark.svg".
QString iconPath(const QString& name) {
    return QStringLiteral(":/orvo/icons/%1.svg").arg(name);
}

// The largest point size from `largest` down to `smallest` at which `text` fits `width`.
QFont fitted(QFont font, qreal largest, qreal smallest, const QString& text, int width) {
    // Steps down by half a point while above `smallest`, so `smallest` itself is never measured:
    // with 16 and 7 it tries 16, 15.5, … 7.5, then returns 7 even if the text is still wider than
    // `width`.
    for (qreal size = largest; size > smallest; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) return font;
    }
    font.setPointSizeF(smallest);
    return font;
}

}  // namespace

// overrideWindowFlags records the flags without the hide and show; a native window that already
// exists is given them directly.
void changeWindowFlags(QWidget& window, Qt::WindowFlags flags) {
    window.overrideWindowFlags(flags);
    if (QWindow* native = window.windowHandle()) native->setFlags(flags);
}

QPixmap svgPixmap(const QString& name, QSize size, const QWidget* widget) {
    // The pixmap holds size × ratio device pixels but is marked with the ratio, so it paints at
    // `size` logical pixels: 12×12 at ratio 2 is 24×24 pixels. Without a widget the ratio is 1.
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents; the transparent fill leaves what the SVG does not draw
    // see-through.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(iconPath(name));
    QPainter painter(&pixmap);
    // The target rectangle is in logical pixels; the painter scales it by the pixmap's ratio.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon svgIcon(const QString& name, QSize size, const QWidget* widget) {
    return QIcon(svgPixmap(name, size, widget));
}

QColor toQColor(Colour colour, const QPalette& system) {
    // The grey of the classic window face, fixed in the design where a control was meant to
    // blend with the window: here it is this desktop's window background.
    if (colour == colours::linkBackground) return system.color(QPalette::Window);
    // linkBackground is tested before this, so it never reaches the RGB or system-index paths;
    // other non-system colours become opaque RGB.
    if (!colour.isSystem()) return QColor(colour.red(), colour.green(), colour.blue());
    // Indexes of the Windows system colours the window uses.
    switch (colour.systemIndex()) {
        case 5:  // window background: the background of text fields
            return system.color(QPalette::Base);
        case 8:  // window text
            return system.color(QPalette::WindowText);
        case 13:  // highlight
            return system.color(QPalette::Highlight);
        case 14:  // highlighted text
            return system.color(QPalette::HighlightedText);
        case 15:  // button face
            return system.color(QPalette::Button);
        case 18:  // button text
            return system.color(QPalette::ButtonText);
        // A system index not listed here falls back to the window background.
        default:
            return system.color(QPalette::Window);
    }
}

// Left and middle together give 1 | 4 = 5.
int windowButtons(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

// Shift with Alt gives 1 | 4 = 5.
int windowShift(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

bool isClick(const QEvent* event, const QWidget* widget) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    // The position is in widget coordinates, so a press dragged off the widget and released
    // outside it is no click.
    return mouse->button() == Qt::LeftButton &&
           widget->rect().contains(mouse->position().toPoint());
}

// Parented to the widget, so Qt deletes the hook with it.
EventHook::EventHook(QWidget* widget, std::function<void(QEvent*)> handler)
    : QObject(widget), handler_(std::move(handler)) {
    widget->installEventFilter(this);
}

bool EventHook::eventFilter(QObject*, QEvent* event) {
    handler_(event);
    // Returning false lets every event go on to the widget as usual.
    return false;
}

QValidator::State LengthLimit::validate(QString& input, int&) const {
    // Exactly maxLength_ characters is still Acceptable; one more is Invalid, so the edit refuses
    // that keystroke rather than holding it as Intermediate.
    return input.size() <= maxLength_ ? Acceptable : Invalid;
}

PasswordHint::PasswordHint(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void PasswordHint::setPassword(const QString& password) {
    password_ = password;
    // Only schedules a repaint; paintEvent reads password_ then.
    update();
}

void PasswordHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the one-pixel antialiased border on pixel centres, so it is
    // neither blurred nor clipped at the edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(toQColor(layout::kHintBorder, palette()));
    painter.setBrush(toQColor(layout::kHintFill, palette()));
    painter.drawRoundedRect(frame, 3, 3);

    // A pointer towards the password field on the left.
    const qreal middle = height() / 2.0;
    QPainterPath pointer;
    // The tip sits at x 4 and the base at x 10, 12 pixels tall, centred vertically.
    pointer.moveTo(4, middle);
    pointer.lineTo(10, middle - 6);
    pointer.lineTo(10, middle + 6);
    pointer.closeSubpath();
    painter.fillPath(pointer, toQColor(layout::kHintPointer, palette()));

    const QSize closeSize(12, 12);
    // The close mark sits 3 pixels in from the top and right: on a widget 100 wide it starts at x
    // 85.
    const QPoint closeAt(width() - closeSize.width() - 3, 3);
    painter.drawPixmap(closeAt, svgPixmap(QStringLiteral("close_mark"), closeSize, this));

    const int textLeft = 15;
    // The request runs from x 15 to 3 pixels short of the close mark: 85 − 3 − 15 = 67 on a widget
    // 100 wide.
    const int textWidth = closeAt.x() - 3 - textLeft;
    const QString request = tr(layout::kPasswordRequest);
    painter.setPen(toQColor(layout::kHintRequest, palette()));
    // The request shrinks from the widget's own font size down to at most 6 points to fit that
    // width.
    painter.setFont(fitted(font(), font().pointSizeF(), 6.0, request, textWidth));
    const QRect requestRect(textLeft, 2, textWidth, QFontMetrics(painter.font()).height());
    painter.drawText(requestRect, Qt::AlignLeft | Qt::AlignVCenter, request);

    QFont large = font();
    large.setBold(true);
    // The password is bold, from 16 points down to 7, across the full width less the left margin
    // and 8 pixels.
    painter.setFont(fitted(large, 16.0, 7.0, password_, width() - textLeft - 8));
    painter.setPen(toQColor(layout::kHintPassword, palette()));
    // The password takes what is left below the request line, keeping 2 pixels clear of the
    // bottom.
    const QRect passwordRect(textLeft, requestRect.bottom(), width() - textLeft - 8,
                             height() - requestRect.bottom() - 2);
    painter.drawText(passwordRect, Qt::AlignHCenter | Qt::AlignVCenter, password_);
}

}  // namespace orvo::platform::qt
