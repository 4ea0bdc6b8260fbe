#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Color.h"
#include "Control.h"
#include "Picture.h"

// A button with a picture and a caption, optionally with a pop-up menu. It never takes the
// keyboard focus. A double click is one click: its second press does nothing (a command that
// the first click started has often changed what a second one would act on, such as the
// selection).
//
// How the designer values are drawn:
//   - A button with a picture and no caption is an image button: a flat face that the
//     picture fills, drawn at its own size (scaled down only when it is larger than the
//     face), darkened while pressed and faded while disabled. Bevel and alignments play no
//     part.
//   - Otherwise Bevel 4 draws no panel and every other value the platform's button panel.
//     IconAlign places the picture (0 centre, 1 left, 2 right, 3 top, 4 bottom; others
//     centre); CaptionPlacement places the caption against it (0 and 1 beside it, on the
//     side away from the picture's edge, 2 right of it, 3 left of it, 4 below it, 5 above
//     it); CaptionAlign aligns the caption in the room left to it (0 and 2 left, 1 right,
//     3 centre). A caption wider than its room is drawn at a smaller size, the largest at
//     which it fits (9 pixels at the least, and then cut short with an ellipsis).
class BevelButton : public RectControl {
public:
    enum IconAlign {
        kIconCentre = 0,
        kIconLeft = 1,
        kIconRight = 2,
        kIconTop = 3,
        kIconBottom = 4
    };
    enum CaptionAlign {
        kCaptionLeft = 0,
        kCaptionRight = 1,
        kCaptionSysDirection = 2,
        kCaptionCentre = 3
    };
    enum CaptionPlacement {
        kPlaceSysDirection = 0,
        kPlaceNormally = 1,
        kPlaceRight = 2,
        kPlaceLeft = 3,
        kPlaceBelow = 4,
        kPlaceAbove = 5
    };
    enum Bevel {
        kBevelSmall = 0,
        kBevelNormal = 1,
        kBevelLarge = 2,
        kBevelRounded = 3,
        kBevelNone = 4
    };

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    PicturePtr Icon() const { return icon_; }
    void SetIcon(PicturePtr picture);

    int GetBevel() const { return bevel_; }
    void SetBevel(int bevel);
    int GetIconAlign() const { return iconAlign_; }
    void SetIconAlign(int align);
    int GetCaptionAlign() const { return captionAlign_; }
    void SetCaptionAlign(int align);
    int GetCaptionPlacement() const { return captionPlacement_; }
    void SetCaptionPlacement(int placement);

    // The caption as drawn in a panel face, and its size in pixels there.
    std::string ShownCaption() const;
    int ShownTextSize() const;

    bool Bold() const { return bold_; }
    void SetBold(bool bold);
    int TextSize() const { return textSize_; }  // pixels; 0: the system size
    void SetTextSize(int size);
    Color TextColor() const { return textColor_; }
    void SetTextColor(Color color);

    // The pop-up menu: HasMenu 1 shows it on a press; choosing a row sets MenuValue (the
    // row's index, separators counted) and raises Action.
    int HasMenu() const { return hasMenu_; }
    void SetHasMenu(int hasMenu) { hasMenu_ = hasMenu; }
    void AddRow(const std::string& text);
    void AddSeparator();
    int MenuRowCount() const { return int(rows_.size()); }
    std::string MenuRow(int index) const;  // "-" for a separator
    int MenuValue() const { return menuValue_; }
    void SetMenuValue(int value) { menuValue_ = value; }
    // What choosing a row does (a separator cannot be chosen).
    void ChooseMenuRow(int index);

    // Presses the button as a click does (nothing when it is disabled).
    void Push();

    std::function<void()> Action;

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    friend class BevelButtonWidget;
    void Clicked();

    std::string caption_;
    PicturePtr icon_;
    int bevel_ = kBevelSmall;
    int iconAlign_ = kIconCentre;
    int captionAlign_ = kCaptionCentre;
    int captionPlacement_ = kPlaceNormally;
    bool bold_ = false;
    int textSize_ = 0;
    Color textColor_;
    int hasMenu_ = 0;
    std::vector<std::string> rows_;
    int menuValue_ = 0;
};
