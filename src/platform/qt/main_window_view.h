#pragma once
// The widget view of F_MAIN: one widget per visible control, bound both ways. A change
// of a control's property updates its widget at once; the user's input reaches the
// control as the control's own action (setText, click, gotFocus, select, setValue...).
// The view adds no behaviour of its own.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <unordered_map>

#include "core/f_main.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace orvo::platform::qt {

class MainWindowView : public QWidget {
    Q_OBJECT

  public:
    // `defaultPassword` is the text that the password hint shows in large letters.
    MainWindowView(F_MAIN& form, QString defaultPassword, QWidget* parent = nullptr);

    // The widget bound to a control; nullptr for a control that the window does not show.
    QWidget* widgetFor(const Control& control) const;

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
    // Something outside the program closes the window.
    void unloadRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void buildTopStrip();
    QWidget* buildSettings();
    QWidget* buildTcpFrame(QWidget* parent);
    QWidget* buildExcelFrame(QWidget* parent);
    QWidget* buildNoDataFrame(QWidget* parent);
    QWidget* buildHelpLinks(QWidget* parent);

    // One builder per kind of control; each binds the widget to its control.
    QLineEdit* textBox(TextBox& box, QWidget* parent);
    QLabel* label(Label& label, QWidget* parent);
    QLabel* statusWord(Label& word, QWidget* parent);
    QAbstractButton* button(Button& button, QWidget* parent);
    QToolButton* pictureButton(Button& button, const QString& icon, QWidget* parent);
    QCheckBox* checkBox(CheckBox& box, QWidget* parent);
    QGroupBox* optionGroup(OptionGroup& group, QWidget* parent);
    QGroupBox* frame(Frame& frame, QWidget* parent);
    QLabel* picture(Picture& picture, const QString& icon, int size, QWidget* parent);
    QLabel* link(UrlLink& link, QWidget* parent);
    void hookPictureMouse(Picture& picture, QWidget* widget);

    // Shows the control's state on the widget now and on every change: the common
    // properties here, the control's own ones through `apply`.
    void bind(Control& control, QWidget* widget, std::function<void(Property)> apply = {});
    void applyCommon(const Control& control, QWidget* widget, Property property);
    void applyFormSize();

    int pixelsX(int twips) const;
    int pixelsY(int twips) const;
    void place(QWidget* widget, int left, int top, int width, int height) const;

    F_MAIN& form_;
    QString defaultPassword_;
    QWidget* settings_ = nullptr;
    std::unordered_map<const Control*, QWidget*> widgets_;
    // The field that the window model last saw take the focus: the model hears of a
    // focus change between its fields, not of the window losing and regaining activation.
    QPointer<QWidget> focused_;
    bool inTaskBar_ = true;
    bool placed_ = false;  // the window system has given the window its place
};

}  // namespace orvo::platform::qt
