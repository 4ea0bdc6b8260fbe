#pragma once

#include "Color.h"
#include "Picture.h"

class QPainter;

// Drawing into a control's area (a list cell, a canvas): coordinates start at the area's
// top-left corner and drawing is clipped to it.
class Graphics {
public:
    Graphics(QPainter& painter, int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color c) { foreColor_ = c; }

    void FillRect(int x, int y, int width, int height);
    void DrawRect(int x, int y, int width, int height);
    void DrawPicture(const Picture& picture, int x, int y);

private:
    QPainter& painter_;
    int width_;
    int height_;
    Color foreColor_;
};
