#pragma once
// The widget view of F_MAIN: one widget per visible control, bound both ways. A change
// of a control's property updates its widget at once; the user's input reaches the
// control as the control's own action (setText, click, gotFocus, select, setValue...).
// The view adds no behaviour of its own: the window manager's close and minimise buttons
// act as the Minimize to Tray button B_MIN.
//
// Places and sizes are twips, from the window's layout table; the window's height is its
// outer height, frame and title bar included, 1140 twips with the settings closed and
// 4850 with them open.

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <unordered_map>

#include "core/f_main.h"
#include "platform/window_layout.h"

class QAbstractButton;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace orvo::platform::qt {

class MainWindowView : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindowView(F_MAIN& form, QWidget* parent = nullptr);

    // The widget bound to a control; nullptr for a control that the window does not show.
    QWidget* widgetFor(const Control& control) const;
    // The widget that holds the controls of a container of the window's table.
    QWidget* area(layout::Area area) const;

    // The screen's twips (1/1440 inch) per pixel.
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

    // Whether the window shows in the task bar. The window manager forgets the state of a
    // hidden window, so each show passes it on again.
    void setInTaskBar(bool shown);
    bool inTaskBar() const { return inTaskBar_; }

  Q_SIGNALS:
    // A mouse button went down on a link label; `button` as the window reports it
    // (1 left, 2 right, 4 middle).
    void linkPressed(orvo::UrlLink* link, int button);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    using Place = layout::Place;

    // Layout (main_window_layout.cpp): one widget per entry of layout::kWindow.
    void buildWindow();
    QWidget* make(const layout::Entry& entry, QWidget* parent);
    template <typename T>
    T& shown(const layout::Entry& entry) {
        return layout::shown<T>(form_, entry);
    }

    // One builder per kind of control; each places the widget and binds it to its control.
    QLabel* fixedText(const QString& text, QWidget* parent, Place place, bool bold = false);
    QLabel* fixedPicture(const QString& icon, QWidget* parent, Place place);
    QFrame* separator(QWidget* parent, Place place);
    QWidget* panel(QWidget* parent, Place place);
    QLineEdit* textBox(TextBox& box, QWidget* parent, Place place);
    QLabel* label(Label& label, QWidget* parent, Place place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    QLabel* wrappedLabel(Label& label, QWidget* parent, Place place);
    QLabel* elidedLabel(Label& label, QWidget* parent, Place place);
    QLabel* statusWord(Label& word, QWidget* parent, Place place);
    QLabel* note(Label& label, QWidget* parent, Place place);
    QAbstractButton* button(Button& button, QWidget* parent, Place place);
    QToolButton* pictureButton(Button& button, const QString& icon, QWidget* parent, Place place);
    QToolButton* largePictureButton(Button& button, const QString& icon, QWidget* parent,
                                    Place place);
    QCheckBox* checkBox(CheckBox& box, QWidget* parent, Place place);
    QGroupBox* optionGroup(OptionGroup& group, QWidget* parent, Place place);
    QGroupBox* frame(Frame& frame, QWidget* parent, Place place);
    QLabel* picture(Picture& picture, const QString& icon, QWidget* parent, Place place);
    QLabel* pointingPicture(Picture& picture, const QString& icon, QWidget* parent, Place place);
    QLabel* link(UrlLink& link, QWidget* parent, Place place);
    QWidget* passwordHint(Picture& picture);
    void hookPictureMouse(Picture& picture, QWidget* widget);
    // The window manager's close or minimise button: as a press on B_MIN, once the
    // event that brought it is over.
    void minimiseFromWindowManager();

    // Shows the control's state on the widget now and on every change: the common
    // properties here, the control's own ones through `apply`.
    void bind(Control& control, QWidget* widget, std::function<void(Property)> apply = {});
    void applyCommon(const Control& control, QWidget* widget, Property property);
    void applyFormSize();
    QMargins frameAround();

    int pixelsX(int twips) const;
    int pixelsY(int twips) const;
    void place(QWidget* widget, Place place) const;

    F_MAIN& form_;
    QWidget* settings_ = nullptr;
    std::map<layout::Area, QWidget*> areas_;
    std::unordered_map<const Control*, QWidget*> widgets_;
    // The field that the window model last saw take the focus: the model hears of a
    // focus change between its fields, not of the window losing and regaining activation.
    QPointer<QWidget> focused_;
    bool inTaskBar_ = true;
    bool placed_ = false;  // the window system has given the window its place
    QMargins frame_;       // the window manager's frame, as it last set it
};

}  // namespace orvo::platform::qt
