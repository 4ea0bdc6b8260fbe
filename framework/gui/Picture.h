#pragma once

#include <memory>

#include <QImage>
#include <QRegion>

// A picture loaded once and shared by every control that shows it. It keeps the image as
// loaded and prepares what is drawn from it:
//   - transparent mode 1: every pure white pixel is drawn transparent;
//   - a mask: a greyscale picture drawn into the picture's mask, where black keeps a pixel
//     opaque, white makes it transparent and a grey level g gives it alpha 255 - g.
// QImage-based, so pictures may outlive the application object.
class Picture {
public:
    explicit Picture(QImage image);

    int Width() const { return original_.width(); }
    int Height() const { return original_.height(); }

    int Transparent() const { return transparent_; }
    void SetTransparent(int mode);

    bool HasMask() const { return !mask_.isNull(); }
    // Draws `mask` into this picture's mask at 0, 0, at its own size. The mask is created
    // on the first call, fully opaque, so what the drawn mask does not cover stays opaque.
    void DrawIntoMask(const Picture& mask);

    // The picture as drawn: transparency and mask applied (ARGB32, premultiplied).
    const QImage& Image() const;
    // The pixels that are not fully transparent (for clicks through a canvas' holes).
    const QRegion& OpaqueRegion() const;
    bool HasTransparency() const;

    const QImage& Original() const { return original_; }

private:
    void Invalidate();

    QImage original_;
    int transparent_ = 0;
    QImage mask_;  // Grayscale8, black = opaque
    mutable QImage prepared_;
    mutable QRegion opaque_;
    mutable bool opaqueComputed_ = false;
};

using PicturePtr = std::shared_ptr<Picture>;

// The application's pictures by numeric resource ID (":/images/<ID>.png").
namespace ResourceFork {

// A new picture read from the resources, or null when there is none of that ID.
PicturePtr GetPicture(int resourceId);
// How often GetPicture has read the picture of that ID (tests check loading once).
int ReadCount(int resourceId);

}  // namespace ResourceFork
