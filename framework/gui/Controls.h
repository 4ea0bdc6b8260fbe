#pragma once

#include <functional>
#include <string>

#include "Color.h"
#include "Control.h"
#include "Graphics.h"
#include "Picture.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QTimer;

// Text sizes are given in pixels (points of a 72-dpi screen); 0 means the system size.
struct TextStyle {
    int size = 0;
    bool bold = false;
    bool underline = false;
};

// A label: one line or several (a carriage return, as well as a line feed, breaks a line).
class StaticText : public RectControl {
public:
    enum Align { kAlignDefault = 0, kAlignLeft = 1, kAlignCenter = 2, kAlignRight = 3 };

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    int TextSize() const { return style_.size; }
    void SetTextSize(int size);
    bool Bold() const { return style_.bold; }
    void SetBold(bool bold);
    bool Underline() const { return style_.underline; }
    void SetUnderline(bool underline);
    Color TextColor() const { return color_; }
    void SetTextColor(Color color);
    int TextAlign() const { return align_; }
    void SetTextAlign(int align);
    bool Multiline() const { return multiline_; }
    void SetMultiline(bool multiline);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    void ApplyStyle();
    QLabel* label_ = nullptr;
    std::string text_;
    TextStyle style_;
    Color color_;
    int align_ = kAlignDefault;
    bool multiline_ = false;
};

// A one-line text field.
class EditField : public RectControl {
public:
    std::string Text() const;
    void SetText(const std::string& text);
    // Typing and pasting never make the text longer than this many characters (0: no
    // limit), nor longer than it already is; text set by code is kept whole.
    int LimitText() const { return limit_; }
    // Selects the whole text, so that typing replaces it.
    void SelectAll();
    void SetLimitText(int limit);

    std::function<void()> TextChange;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    QLineEdit* edit_ = nullptr;
    int limit_ = 0;
    int shownLength_ = 0;
};

// A push button. Return presses the window's default button, Escape its cancel button. A
// double click is one click: its second press does nothing.
class PushButton : public RectControl {
public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Default() const { return default_; }
    void SetDefault(bool isDefault);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool isCancel) { cancel_ = isCancel; }
    void SetTextSize(int size);
    void SetBold(bool bold);

    // Presses the button as a click does (nothing when it is disabled).
    void Push();

    std::function<void()> Action;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    QPushButton* button_ = nullptr;
    std::string caption_;
    bool default_ = false;
    bool cancel_ = false;
};

// A drawing area with an optional backdrop picture, drawn at 0, 0 at its own size. Where
// the backdrop is transparent, the controls beneath show through and take the clicks.
class Canvas : public RectControl {
public:
    PicturePtr Backdrop() const { return backdrop_; }
    void SetBackdrop(PicturePtr picture);

    // Drawn over the backdrop.
    std::function<void(Graphics& g)> Paint;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    friend class CanvasWidget;
    // Lets clicks through where the backdrop is transparent.
    void ApplyMask();

    PicturePtr backdrop_;
    bool maskApplied_ = false;
};

// A filled rectangle with a border: top and left edges in one colour, bottom and right in
// another.
class Rectangle : public RectControl {
public:
    Color FillColor() const { return fill_; }
    void SetFillColor(Color c);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    Color TopLeftColor() const { return topLeft_; }
    void SetTopLeftColor(Color c);
    Color BottomRightColor() const { return bottomRight_; }
    void SetBottomRightColor(Color c);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    friend class RectangleWidget;
    Color fill_ = Color::RGB(255, 255, 255);
    Color topLeft_;
    Color bottomRight_;
    int borderWidth_ = 1;
};

// A framed group with a caption.
class GroupBox : public RectControl {
public:
    std::string Caption() const;
    void SetCaption(const std::string& caption);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    QGroupBox* box_ = nullptr;
};

// The spinning wheel of a working command; it turns while it is shown.
class ProgressWheel : public RectControl {
protected:
    QWidget* CreateWidget(QWidget* parent) override;
};

// A timer: mode 0 off, 1 fires once (then goes off), 2 fires every period. It runs while
// its mode is not 0 and it is enabled. A new timer is off, with a period of 1000 ms.
class Timer : public Control {
public:
    Timer();
    ~Timer() override;

    enum Mode { kModeOff = 0, kModeSingle = 1, kModeMultiple = 2 };
    int Mode() const { return mode_; }
    void SetMode(int mode);
    int Period() const { return period_; }
    void SetPeriod(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Starts the period again from now.
    void Reset();
    bool IsRunning() const;

    std::function<void()> Action;

private:
    void Attach(QWidget* parent) override;
    void Update();
    void Fire();

    QTimer* timer_;
    int mode_ = kModeOff;
    int period_ = 1000;
    bool enabled_ = true;
};
