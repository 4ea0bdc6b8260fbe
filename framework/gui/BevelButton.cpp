/*
 * Draws a button with a bevel, a picture and a caption, and can pop up a menu of rows. BevelButton
 * keeps the settings; BevelButtonWidget, a QAbstractButton, reads them from its owner on every
 * paint, so each setter just stores the value and calls update(). A button with a picture and no
 * caption gets a flat image face; every other case gets a panel face whose picture and caption are
 * placed by LayOutPanel. A click runs Action, or with a menu shows rows_ (where "-" is a
 * separator) and records the chosen index. ShownCaption serves both painting and the text queries.
 */
#include "BevelButton.h"

#include <utility>

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "Window.h"

namespace {
// Horizontal inset; the vertical inset in LayOutPanel is 2.
constexpr int kMargin = 4;  // inside the panel
constexpr int kGap = 4;     // between picture and caption
// A caption too wide for its button is drawn smaller, down to this size (pixels).
constexpr int kSmallestTextSize = 9;
}  // namespace

class BevelButtonWidget : public QAbstractButton {
public:
    BevelButtonWidget(QWidget* parent, BevelButton& owner)
        : QAbstractButton(parent), owner_(owner) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        // Mouse clicks and Push both end in owner_.Clicked through this signal.
        QObject::connect(this, &QAbstractButton::clicked, this, [this] { owner_.Clicked(); });
    }

protected:
    // The second press of a double click is no click of its own (see BevelButton.h).
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image face is used only with no caption and a picture; a button with neither gets
        // the panel face.
        if (owner_.caption_.empty() && owner_.icon_)
            PaintImageFace(p);
        else
            PaintPanelFace(p);
    }

private:
    // A disabled button shows no hover highlight.
    bool Hovered() const { return underMouse() && isEnabled(); }

    // The picture fills a flat face with a thin frame.
    void PaintImageFace(QPainter& p) {
        // A half-pixel inset puts the 1-pixel frame pen on whole pixels.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor face = palette().color(QPalette::Button).lighter(isDown() ? 95 : 108);
        if (Hovered() && !isDown())
            face = face.lighter(104);
        QColor edge = palette().color(QPalette::Mid);
        if (Hovered())
            edge = palette().color(QPalette::Highlight);
        QPainterPath path;
        path.addRoundedRect(frame, 4, 4);
        p.fillPath(path, face);
        p.setPen(QPen(edge, 1));
        p.drawPath(path);

        const QImage& img = owner_.icon_->Image();
        QSize size = img.size();
        // Two pixels are kept on each side, and the picture is only scaled down, never up: a 64x32
        // picture in a 36x36 button gets room 32x32 and is drawn at 32x16.
        const QSize room = rect().size() - QSize(4, 4);
        if (size.width() > room.width() || size.height() > room.height())
            size.scale(room, Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(rect().center());
        if (isDown())
            target.translate(0, 1);
        p.setOpacity(isEnabled() ? 1.0 : 0.35);
        p.drawImage(target, img);
        if (isDown()) {
            // Darken the picture's own pixels only.
            QImage dark(size, QImage::Format_ARGB32_Premultiplied);
            dark.fill(Qt::transparent);
            QPainter d(&dark);
            d.drawImage(QRect(QPoint(0, 0), size), img);
            d.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            d.fillRect(dark.rect(), QColor(0, 0, 0, 50));
            d.end();
            p.drawImage(target, dark);
        }
    }

    // Where the picture and the caption go in a panel face.
    struct PanelLayout {
        QRect icon;      // empty without a picture
        QRect textRoom;  // the room left to the caption
    };

    PanelLayout LayOutPanel() const {
        // A 100x30 button gives content at (4,2) sized 92x26; a pressed button shifts it 1 pixel
        // down.
        QRect content = rect().adjusted(kMargin, 2, -kMargin, -2);
        if (isDown())
            content.translate(0, 1);
        PanelLayout layout{QRect(), content};
        if (!owner_.icon_)
            return layout;
        QSize size = owner_.icon_->Image().size();
        // Only a picture too tall is scaled; a too-wide one keeps its size.
        if (size.height() > content.height())
            size.scale(content.size(), Qt::KeepAspectRatio);
        QRect& icon = layout.icon;
        QRect& textRoom = layout.textRoom;
        icon = QRect(QPoint(0, 0), size);
        icon.moveCenter(content.center());
        // Any other alignment keeps the picture centred.
        switch (owner_.iconAlign_) {
            case BevelButton::kIconLeft:
                icon.moveLeft(content.left());
                break;
            case BevelButton::kIconRight:
                icon.moveRight(content.right());
                break;
            case BevelButton::kIconTop:
                icon.moveTop(content.top());
                break;
            case BevelButton::kIconBottom:
                icon.moveBottom(content.bottom());
                break;
            default:
                break;
        }
        switch (owner_.captionPlacement_) {
            case BevelButton::kPlaceBelow:
                // QRect's bottom() is inclusive, hence the +1.
                textRoom.setTop(icon.bottom() + 1);
                break;
            case BevelButton::kPlaceAbove:
                textRoom.setBottom(icon.top() - 1);
                break;
            case BevelButton::kPlaceLeft:
                textRoom.setRight(icon.left() - kGap);
                break;
            case BevelButton::kPlaceRight:
                textRoom.setLeft(icon.right() + 1 + kGap);
                break;
            default:  // beside the picture, away from the edge it is aligned to
                if (owner_.iconAlign_ == BevelButton::kIconRight)
                    textRoom.setRight(icon.left() - kGap);
                else
                    textRoom.setLeft(icon.right() + 1 + kGap);
                break;
        }
        return layout;
    }

public:
    // The caption's font and text as drawn in a panel face: the whole caption at its size, or
    // at the largest smaller size down to kSmallestTextSize at which it fits the room (and
    // then cut short with an ellipsis).
    std::pair<QFont, QString> ShownCaption() const {
        QFont f = font();
        if (owner_.textSize_ > 0)
            f.setPixelSize(owner_.textSize_);
        f.setBold(owner_.bold_);
        const QString caption = QString::fromStdString(owner_.caption_);
        const int room = LayOutPanel().textRoom.width();
        const auto width = [&caption](const QFont& font) {
            return QFontMetrics(font).horizontalAdvance(caption);
        };
        // The size drops one pixel at a time until the caption fits or reaches kSmallestTextSize:
        // a 13-pixel caption of width 120 in room 100 tries 12, 11 and so on, and elidedText then
        // cuts whatever still overflows.
        if (width(f) > room) {
            // pixelSize() is -1 for a font set in points; QFontInfo gives the pixel size actually
            // used.
            int size = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
            while (size > kSmallestTextSize && width(f) > room) f.setPixelSize(--size);
        }
        return {f, QFontMetrics(f).elidedText(caption, Qt::ElideRight, room)};
    }

private:
    void PaintPanelFace(QPainter& p) {
        // kBevelNone skips the bevel drawn by the style.
        if (owner_.bevel_ != BevelButton::kBevelNone) {
            QStyleOptionButton opt;
            opt.initFrom(this);
            opt.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
            style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
        }
        const PanelLayout layout = LayOutPanel();
        if (owner_.icon_) {
            p.setOpacity(isEnabled() ? 1.0 : 0.4);
            p.drawImage(layout.icon, owner_.icon_->Image());
            // Opacity is restored so the caption is not faded with the picture.
            p.setOpacity(1.0);
        }
        if (owner_.caption_.empty())
            return;
        Qt::Alignment h = Qt::AlignLeft;
        if (owner_.captionAlign_ == BevelButton::kCaptionRight)
            h = Qt::AlignRight;
        else if (owner_.captionAlign_ == BevelButton::kCaptionCentre)
            h = Qt::AlignHCenter;
        const auto [f, text] = ShownCaption();
        p.setFont(f);
        p.setPen(isEnabled() ? owner_.textColor_.ToQColor()
                             : palette().color(QPalette::Disabled, QPalette::ButtonText));
        // The caption is centred vertically in its room whatever the horizontal alignment.
        p.drawText(layout.textRoom, int(h | Qt::AlignVCenter), text);
    }

    BevelButton& owner_;
};

QWidget* BevelButton::CreateWidget(QWidget* parent) {
    return new BevelButtonWidget(parent, *this);
}

std::string BevelButton::ShownCaption() const {
    // The cast relies on Widget() being the widget made by CreateWidget.
    return static_cast<const BevelButtonWidget*>(Widget())->ShownCaption().second.toStdString();
}

int BevelButton::ShownTextSize() const {
    return QFontInfo(static_cast<const BevelButtonWidget*>(Widget())->ShownCaption().first)
        .pixelSize();
}

void BevelButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    Widget()->update();
}

void BevelButton::SetIcon(PicturePtr picture) {
    icon_ = std::move(picture);
    Widget()->update();
}

void BevelButton::SetBevel(int bevel) {
    bevel_ = bevel;
    Widget()->update();
}

void BevelButton::SetIconAlign(int align) {
    iconAlign_ = align;
    Widget()->update();
}

void BevelButton::SetCaptionAlign(int align) {
    captionAlign_ = align;
    Widget()->update();
}

void BevelButton::SetCaptionPlacement(int placement) {
    captionPlacement_ = placement;
    Widget()->update();
}

void BevelButton::SetBold(bool bold) {
    bold_ = bold;
    Widget()->update();
}

void BevelButton::SetTextSize(int size) {
    textSize_ = size;
    Widget()->update();
}

void BevelButton::SetTextColor(Color color) {
    textColor_ = color;
    Widget()->update();
}

void BevelButton::AddRow(const std::string& text) {
    rows_.push_back(text);
}

void BevelButton::AddSeparator() {
    // The text "-" marks a separator, so a row with that text cannot be chosen.
    rows_.push_back("-");
}

std::string BevelButton::MenuRow(int index) const {
    // An index out of range yields an empty string.
    return index >= 0 && index < MenuRowCount() ? rows_[size_t(index)] : std::string();
}

void BevelButton::ChooseMenuRow(int index) {
    // Empty rows and separators are ignored: menuValue_ keeps its value and Action does not run.
    if (MenuRow(index).empty() || MenuRow(index) == "-")
        return;
    menuValue_ = index;
    if (Action)
        Action();
}

void BevelButton::Push() {
    if (Enabled())
        static_cast<QAbstractButton*>(Widget())->click();
}

void BevelButton::Clicked() {
    if (!hasMenu_) {
        if (Action)
            Action();
        return;
    }
    // The menu is rebuilt from rows_ at each click.
    QMenu menu;
    for (const auto& row : rows_) {
        if (row == "-")
            menu.addSeparator();
        else
            menu.addAction(QString::fromStdString(row));
    }
    // Separators are actions too, so an action's index equals its row's index in rows_.
    const QList<QAction*> actions = menu.actions();
    QAction* chosen = nullptr;
    {
        const DialogScope scope;
        // The menu opens at the button's bottom-left corner and returns null when dismissed.
        chosen = menu.exec(Widget()->mapToGlobal(QPoint(0, Widget()->height())));
    }
    const auto index = actions.indexOf(chosen);
    if (chosen)
        ChooseMenuRow(int(index));
}
