#pragma once
// The window's controls as plain observable objects. Each holds the properties that the
// behaviour reads and writes; setting a property to a new value raises `changed` at
// once (the view listens to it), and the control's own event (`onChange`, `onClick`)
// where the control has one. Writing the value a control already holds raises nothing.

#include <string>
#include <utility>
#include <vector>

#include "core/colour.h"
#include "core/signal.h"

namespace orvo {

enum class Property {
    Text,
    Value,
    Visible,
    Enabled,
    BackColour,
    ForeColour,
    ToolTip,
    Tag,
    Position,
    Size,
    Font
};

// Mouse buttons as the window reports them: bit 0 left, bit 1 right, bit 2 middle.
inline constexpr int kLeftButton = 1;

class Control {
  public:
    explicit Control(std::string name) : name_(std::move(name)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }

    bool visible() const { return visible_; }
    void setVisible(bool visible) { assign(visible_, visible, Property::Visible); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { assign(enabled_, enabled, Property::Enabled); }
    Colour backColour() const { return backColour_; }
    void setBackColour(Colour colour) { assign(backColour_, colour, Property::BackColour); }
    Colour foreColour() const { return foreColour_; }
    void setForeColour(Colour colour) { assign(foreColour_, colour, Property::ForeColour); }
    bool bold() const { return bold_; }
    void setBold(bool bold) { assign(bold_, bold, Property::Font); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string text) { assign(toolTip_, std::move(text), Property::ToolTip); }
    // A hidden string the behaviour keeps beside the control.
    const std::string& tag() const { return tag_; }
    void setTag(std::string text) { assign(tag_, std::move(text), Property::Tag); }
    // Position and size in twips (1/1440 inch).
    int left() const { return left_; }
    int top() const { return top_; }
    void move(int left, int top) {
        assign(left_, left, Property::Position);
        assign(top_, top, Property::Position);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    void resize(int width, int height) {
        assign(width_, width, Property::Size);
        assign(height_, height, Property::Size);
    }

    Signal<Property> changed;

  protected:
    template <typename T, typename U>
    bool assign(T& field, U&& value, Property property) {
        if (field == value) return false;
        field = std::forward<U>(value);
        changed.emit(property);
        return true;
    }

  private:
    std::string name_;
    bool visible_ = true;
    bool enabled_ = true;
    bool bold_ = false;
    Colour backColour_ = colours::buttonFace;
    Colour foreColour_ = colours::windowText;
    std::string toolTip_;
    std::string tag_;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class TextBox : public Control {
  public:
    TextBox(std::string name, std::string text) : Control(std::move(name)), text_(std::move(text)) {
        setBackColour(colours::windowBackground);
    }
    const std::string& text() const { return text_; }
    void setText(std::string text) {
        if (assign(text_, std::move(text), Property::Text)) onChange.emit();
    }
    // Most characters the user may type; 0 is no limit. Code is not limited.
    std::size_t maxLength = 0;
    // Shows "*" for each character typed.
    bool masked = false;

    // User actions, raised by the view.
    void click() { onClick.emit(); }
    void gotFocus() { onGotFocus.emit(); }
    void lostFocus() { onLostFocus.emit(); }

    Signal<> onChange;
    Signal<> onClick;
    Signal<> onGotFocus;
    Signal<> onLostFocus;

  private:
    std::string text_;
};

class Label : public Control {
  public:
    Label(std::string name, std::string caption)
        : Control(std::move(name)), caption_(std::move(caption)) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) {
        if (assign(caption_, std::move(caption), Property::Text)) onChange.emit();
    }
    // The user's click, raised by the view.
    void click() { onClick.emit(); }
    Signal<> onChange;
    Signal<> onClick;

  private:
    std::string caption_;
};

// Check box: 0 not ticked, 1 ticked, 2 greyed. A change of value raises its Click.
class CheckBox : public Control {
  public:
    CheckBox(std::string name, std::string designCaption, int value)
        : Control(std::move(name)), caption(std::move(designCaption)), value_(value) {}
    const std::string caption;
    int value() const { return value_; }
    void setValue(int value) {
        if (assign(value_, value, Property::Value)) onClick.emit();
    }
    Signal<> onClick;

  private:
    int value_;
};

// A group of mutually exclusive option buttons, indexed from 0.
class OptionGroup : public Control {
  public:
    OptionGroup(std::string name, std::string groupCaption, std::vector<std::string> optionCaptions,
                int selected)
        : Control(std::move(name)),
          frameCaption(std::move(groupCaption)),
          captions(std::move(optionCaptions)),
          selected_(selected) {}
    const std::string frameCaption;
    const std::vector<std::string> captions;
    int selected() const { return selected_; }
    bool isSelected(int index) const { return selected_ == index; }
    // Selecting an option that is not selected raises its Click with its index.
    void select(int index) {
        if (index < 0 || index >= static_cast<int>(captions.size())) return;
        if (assign(selected_, index, Property::Value)) onClick.emit(index);
    }
    // The user's click on an option, raised by the view: selects it and raises its Click,
    // also when it is selected already, so that "Other" asks again for words cancelled
    // before.
    void click(int index) {
        if (index < 0 || index >= static_cast<int>(captions.size())) return;
        assign(selected_, index, Property::Value);
        onClick.emit(index);
    }
    Signal<int> onClick;

  private:
    int selected_;
};

class Button : public Control {
  public:
    Button(std::string name, std::string designCaption)
        : Control(std::move(name)), caption(std::move(designCaption)) {}
    const std::string caption;
    void click() { onClick.emit(); }
    Signal<> onClick;
};

class Frame : public Control {
  public:
    Frame(std::string name, std::string designCaption)
        : Control(std::move(name)), caption(std::move(designCaption)) {}
    const std::string caption;
};

class Picture : public Control {
  public:
    using Control::Control;
    void click() { onClick.emit(); }
    void mouseMove(int button, int shift, float x, float y) {
        onMouseMove.emit(button, shift, x, y);
    }
    Signal<> onClick;
    Signal<int, int, float, float> onMouseMove;
};

class Timer : public Control {
  public:
    Timer(std::string name, int interval) : Control(std::move(name)), intervalMs(interval) {}
    // Ticks at a fixed interval while enabled. The platform stops a disabled timer, so it
    // never wakes the program; enabling it again starts a whole interval.
    const int intervalMs;
    void tick() { onTimer.emit(); }
    Signal<> onTimer;
};

// The window itself: its caption and its size in twips.
class Form : public Control {
  public:
    Form(std::string name, std::string caption)
        : Control(std::move(name)), caption_(std::move(caption)) {}
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { assign(caption_, std::move(caption), Property::Text); }

  private:
    std::string caption_;
};

// The hyperlink label: a label `lblURL` that opens `URL` when pressed with the left button.
class UrlLink : public Control {
  public:
    explicit UrlLink(std::string name) : Control(std::move(name)) {}

    const std::string& text() const { return text_; }
    void setText(std::string text) { assign(text_, std::move(text), Property::Text); }
    const std::string& url() const { return url_; }
    void setUrl(std::string url) {
        url_ = std::move(url);
        updateToolTip();
    }
    // Stores the URL without touching the tool tip, as reading a saved layout does.
    void storeUrl(std::string url) { url_ = std::move(url); }
    bool showToolTip() const { return showToolTip_; }
    void setShowToolTip(bool show) {
        showToolTip_ = show;
        updateToolTip();
    }

    // A press on the label `lblURL` (button, shift, X, Y), raised by the view; a host may
    // call it to act as a press.
    void mouseDown(int button, int shift, float x, float y) {
        onMouseDown.emit(button, shift, x, y);
    }
    Signal<int, int, float, float> onMouseDown;

    // Raised on a left-button press before anything opens; a handler may change the
    // URL to open (the stored one stays) or cancel.
    Signal<std::string&, bool&> onBeforeOpen;

  private:
    void updateToolTip() { setToolTip(showToolTip_ ? url_ : std::string()); }

    std::string text_;
    std::string url_;
    bool showToolTip_ = false;
};

}  // namespace orvo
