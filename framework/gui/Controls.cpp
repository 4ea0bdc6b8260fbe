/*
 * Implements the simple controls over Qt widgets. Each CreateWidget builds the widget, keeps a
 * typed pointer to it for the setters, and connects toolkit signals to the control's callbacks.
 * Setters store the value and push it to the widget at once. Label and drawing widgets accept
 * presses so that they go no further, and Canvas and Rectangle draw from their owner's fields.
 * Timer owns an unparented QTimer and runs it only while it is enabled and its mode is not off.
 */
#include "Controls.h"

#include <algorithm>
#include <cmath>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

namespace {

QFont StyledFont(QFont font, const TextStyle& style) {
    // A size of 0 or less keeps the font's size; bold and underline are always set, so turning
    // them off takes effect.
    if (style.size > 0)
        font.setPixelSize(style.size);
    font.setBold(style.bold);
    font.setUnderline(style.underline);
    return font;
}

QString ToQ(const std::string& s) {
    return QString::fromStdString(s);
}

// A label that keeps presses to itself: a click on it is not a click on the window.
class LabelWidget : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Accepting the press stops it from going on to the parent widget.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};

}  // namespace

// ---- StaticText

QWidget* StaticText::CreateWidget(QWidget* parent) {
    label_ = new LabelWidget(parent);
    // Plain text, so a text that looks like markup shows as typed.
    label_->setTextFormat(Qt::PlainText);
    ApplyStyle();
    return label_;
}

void StaticText::SetText(const std::string& text) {
    text_ = text;
    // text_ keeps the text as given; only the shown copy has its breaks changed, CR LF first so
    // that "a\r\nb" gives one break and not two.
    QString shown = ToQ(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    label_->setText(shown);
}

void StaticText::SetTextSize(int size) {
    style_.size = size;
    ApplyStyle();
}
void StaticText::SetBold(bool bold) {
    style_.bold = bold;
    ApplyStyle();
}
void StaticText::SetUnderline(bool underline) {
    style_.underline = underline;
    ApplyStyle();
}
void StaticText::SetTextColor(Color color) {
    color_ = color;
    ApplyStyle();
}
void StaticText::SetTextAlign(int align) {
    align_ = align;
    ApplyStyle();
}
void StaticText::SetMultiline(bool multiline) {
    multiline_ = multiline;
    ApplyStyle();
}

void StaticText::ApplyStyle() {
    // The font is rebuilt from a default each time, so it reflects only style_; kAlignDefault and
    // kAlignLeft both align left, and text always starts at the top.
    label_->setFont(StyledFont(QFont(), style_));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, color_.ToQColor());
    label_->setPalette(pal);
    Qt::Alignment h = Qt::AlignLeft;
    if (align_ == kAlignCenter)
        h = Qt::AlignHCenter;
    else if (align_ == kAlignRight)
        h = Qt::AlignRight;
    label_->setAlignment(h | Qt::AlignTop);
    label_->setWordWrap(multiline_);
}

// ---- EditField

namespace {

// Holds what the user types or pastes within the field's limit: of an insertion that would
// pass it, only what fits stays. Text set by code passes (SetText records its length first),
// so an over-long text set by code stays whole; the user can shorten it but not lengthen it.
class LimitValidator : public QValidator {
public:
    LimitValidator(QObject* parent, const int& limit, const int& shownLength)
        : QValidator(parent), limit_(limit), shownLength_(shownLength) {}

    State validate(QString& input, int& pos) const override {
        // Example: limit 5, field holds "abc", the user pastes "wxyz" at the end; input is
        // "abcwxyz", pos 7, excess 2, so "yz" is cut, leaving "abcwx" with pos 5.
        const int allowed = std::max(limit_, shownLength_);
        const int excess = int(input.size()) - allowed;
        if (limit_ <= 0 || excess <= 0)
            return Acceptable;
        // The inserted text ends at the cursor, and it is at least as long as the excess.
        const int cut = std::min(excess, pos);
        input.remove(pos - cut, cut);
        pos -= cut;
        // If the cursor was too close to the start to cut enough, the edit is refused.
        return int(input.size()) <= allowed ? Acceptable : Invalid;
    }

private:
    // References to the field's members, so SetLimitText and SetText take effect without a new
    // validator.
    const int& limit_;
    const int& shownLength_;
};

}  // namespace

QWidget* EditField::CreateWidget(QWidget* parent) {
    edit_ = new QLineEdit(parent);
    edit_->setValidator(new LimitValidator(edit_, limit_, shownLength_));
    // textChanged follows code and user changes alike, so shownLength_ is always the current
    // length once the text has changed.
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this](const QString& text) {
        shownLength_ = int(text.size());
        if (TextChange)
            TextChange();
    });
    return edit_;
}

std::string EditField::Text() const {
    return edit_->text().toStdString();
}

void EditField::SetText(const std::string& text) {
    const QString shown = ToQ(text);
    // Passes the limit check that the toolkit runs on this text too.
    shownLength_ = int(shown.size());
    edit_->setText(shown);
}

void EditField::SelectAll() {
    edit_->selectAll();
}

void EditField::SetLimitText(int limit) {
    limit_ = limit;
}

// ---- PushButton

namespace {
// The second press of a double click is no click of its own (see Controls.h).
class PushButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The default double-click handling would treat the second press as a press; accepting it here
    // ends it.
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};
}  // namespace

QWidget* PushButton::CreateWidget(QWidget* parent) {
    button_ = new PushButtonWidget(parent);
    // Return and Escape are the window's business (default and cancel buttons), never the
    // focused button's.
    button_->setAutoDefault(false);
    // clicked is emitted for mouse, keyboard and click() alike, so Push raises Action the same
    // way.
    QObject::connect(button_, &QPushButton::clicked, button_, [this] {
        if (Action)
            Action();
    });
    return button_;
}

void PushButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    button_->setText(ToQ(caption));
}

void PushButton::SetDefault(bool isDefault) {
    default_ = isDefault;
    button_->setDefault(isDefault);
}

void PushButton::SetTextSize(int size) {
    QFont f = button_->font();
    // A size of 0 keeps whatever pixel size was set before.
    if (size > 0)
        f.setPixelSize(size);
    button_->setFont(f);
}

void PushButton::SetBold(bool bold) {
    QFont f = button_->font();
    f.setBold(bold);
    button_->setFont(f);
}

void PushButton::Push() {
    if (Enabled())
        button_->click();
}

// ---- Canvas

class CanvasWidget : public QWidget {
public:
    CanvasWidget(QWidget* parent, Canvas& owner) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The backdrop is drawn first so that Paint draws over it, in a Graphics the size of the
        // widget.
        if (owner_.backdrop_)
            p.drawImage(0, 0, owner_.backdrop_->Image());
        if (owner_.Paint) {
            Graphics g(p, width(), height());
            owner_.Paint(g);
        }
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    // Applies a mask that SetBackdrop put off while the canvas was hidden.
    void showEvent(QShowEvent*) override { owner_.ApplyMask(); }

private:
    Canvas& owner_;
};

QWidget* Canvas::CreateWidget(QWidget* parent) {
    auto* w = new CanvasWidget(parent, *this);
    w->setFocusPolicy(Qt::NoFocus);
    return w;
}

void Canvas::SetBackdrop(PicturePtr picture) {
    backdrop_ = std::move(picture);
    // The old mask no longer matches the new picture.
    maskApplied_ = false;
    // A canvas not shown yet takes its shape when it shows, so that a picture nobody sees
    // is never read.
    if (Widget()->isVisible())
        ApplyMask();
    Widget()->update();
}

void Canvas::ApplyMask() {
    // Once applied, later shows do not read the picture again.
    if (maskApplied_)
        return;
    if (backdrop_ && backdrop_->HasTransparency())
        Widget()->setMask(backdrop_->OpaqueRegion());
    else
        Widget()->clearMask();
    maskApplied_ = true;
}

// ---- Rectangle

class RectangleWidget : public QWidget {
public:
    RectangleWidget(QWidget* parent, Rectangle& owner) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), owner_.fill_.ToQColor());
        // The border is clamped to the smaller side: a border of 10 on a 6 by 20 rectangle is
        // drawn 6 wide.
        const int b = std::min({owner_.borderWidth_, width(), height()});
        if (b <= 0)
            return;
        const QColor tl = owner_.topLeft_.ToQColor();
        const QColor br = owner_.bottomRight_.ToQColor();
        // The bottom and right strips are drawn last, so the top-right and bottom-left corners
        // take the bottom-right colour.
        p.fillRect(0, 0, width(), b, tl);
        p.fillRect(0, 0, b, height(), tl);
        p.fillRect(0, height() - b, width(), b, br);
        p.fillRect(width() - b, 0, b, height(), br);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    Rectangle& owner_;
};

QWidget* Rectangle::CreateWidget(QWidget* parent) {
    return new RectangleWidget(parent, *this);
}

void Rectangle::SetFillColor(Color c) {
    fill_ = c;
    Widget()->update();
}
void Rectangle::SetBorderWidth(int w) {
    borderWidth_ = w;
    Widget()->update();
}
void Rectangle::SetTopLeftColor(Color c) {
    topLeft_ = c;
    Widget()->update();
}
void Rectangle::SetBottomRightColor(Color c) {
    bottomRight_ = c;
    Widget()->update();
}

// ---- GroupBox

QWidget* GroupBox::CreateWidget(QWidget* parent) {
    box_ = new QGroupBox(parent);
    return box_;
}

std::string GroupBox::Caption() const {
    return box_->title().toStdString();
}

void GroupBox::SetCaption(const std::string& caption) {
    box_->setTitle(ToQ(caption));
}

// ---- ProgressWheel

namespace {

class WheelWidget : public QWidget {
public:
    explicit WheelWidget(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
        // With 8 spokes at 80 ms a step, the wheel turns once in 640 ms.
        timer_->setInterval(80);
        QObject::connect(timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % kSpokes;
            update();
        });
    }

protected:
    // The timer runs only while the wheel is shown.
    void showEvent(QShowEvent*) override { timer_->start(); }
    void hideEvent(QHideEvent*) override { timer_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = std::min(width(), height()) / 2.0;
        p.translate(width() / 2.0, height() / 2.0);
        // Drawn as in an enabled window even when its container is disabled (the busy
        // state disables the list that holds it).
        QColor c = palette().color(QPalette::Active, QPalette::WindowText);
        for (int i = 0; i < kSpokes; ++i) {
            // The spoke just behind step_ is opaque and step_'s own spoke is faintest at 0.15: at
            // step 0, spoke 7 has alpha 1.0 and spoke 0 has 0.15, so the bright spoke advances one
            // place each tick with a fading trail.
            c.setAlphaF(0.15 + 0.85 * ((i + kSpokes - step_) % kSpokes) / double(kSpokes - 1));
            // A pen a quarter of the radius wide, at least 1 pixel, drawing each spoke from 45% to
            // 90% of the radius.
            p.setPen(QPen(c, std::max(1.0, r / 4), Qt::SolidLine, Qt::RoundCap));
            const double a = 2 * M_PI * i / kSpokes;
            p.drawLine(QPointF(std::cos(a) * r * 0.45, std::sin(a) * r * 0.45),
                       QPointF(std::cos(a) * r * 0.9, std::sin(a) * r * 0.9));
        }
    }

private:
    static constexpr int kSpokes = 8;
    QTimer* timer_;
    int step_ = 0;
};

}  // namespace

QWidget* ProgressWheel::CreateWidget(QWidget* parent) {
    return new WheelWidget(parent);
}

// ---- Timer

Timer::Timer() : timer_(new QTimer()) {
    // With timer_ as context, the connection ends when timer_ is deleted.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Fire(); });
}

Timer::~Timer() {
    // The QTimer has no parent, so only this destructor frees it.
    delete timer_;
}

// A timer has no widget to create.
void Timer::Attach(QWidget*) {}

void Timer::SetMode(int mode) {
    mode_ = mode;
    Update();
}

void Timer::SetPeriod(int ms) {
    period_ = ms;
    timer_->setInterval(ms);
}

void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Update();
}

void Timer::Reset() {
    // start on a running QTimer restarts its period; a stopped timer stays stopped.
    if (IsRunning())
        timer_->start(period_);
}

bool Timer::IsRunning() const {
    return timer_->isActive();
}

void Timer::Update() {
    // A timer already running is not restarted, so a switch between single and multiple keeps the
    // current period going.
    const bool run = enabled_ && mode_ != kModeOff;
    if (run && !timer_->isActive())
        timer_->start(period_);
    else if (!run)
        timer_->stop();
}

void Timer::Fire() {
    // The mode turns off before Action runs, so Action can set a mode again to start the timer
    // anew.
    if (mode_ == kModeSingle) {
        mode_ = kModeOff;
        timer_->stop();
    }
    if (Action)
        Action();
}
