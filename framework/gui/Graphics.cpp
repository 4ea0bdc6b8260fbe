/*
 * Draws into a QPainter in the fore colour; the constructor only stores the painter and the size.
 */
#include "Graphics.h"

#include <QPainter>

Graphics::Graphics(QPainter& painter, int width, int height)
    : painter_(painter), width_(width), height_(height) {}

void Graphics::FillRect(int x, int y, int width, int height) {
    painter_.fillRect(x, y, width, height, foreColor_.ToQColor());
}

void Graphics::DrawRect(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    painter_.save();
    painter_.setPen(QPen(foreColor_.ToQColor(), 1));
    painter_.setBrush(Qt::NoBrush);
    // A 1-pixel pen covers width by height only when the rectangle is shrunk by one, so a 10x5
    // call spans x to x+9.
    painter_.drawRect(x, y, width - 1, height - 1);
    painter_.restore();
}

void Graphics::DrawPicture(const Picture& picture, int x, int y) {
    painter_.drawImage(x, y, picture.Image());
}
