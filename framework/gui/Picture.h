#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QRegion>
#include <QString>

// A picture loaded once and shared by every control that shows it. It keeps the image as
// loaded and prepares what is drawn from it:
//   - transparent mode 1: every pure white pixel is drawn transparent;
//   - a mask: a greyscale picture drawn into the picture's mask, where black keeps a pixel
//     opaque, white makes it transparent and a grey level g gives it alpha 255 - g.
// A picture read from a file knows its size and kind from the file's header; its pixels are
// read only when it is first drawn (a picture that is never shown costs no time and no
// memory), and the image as loaded is let go once the picture is prepared.
// QImage-based, so pictures may outlive the application object.
class Picture {
public:
    explicit Picture(QImage image);
    // The picture in the image file at `path`; null when there is no image there.
    static std::shared_ptr<Picture> FromFile(const QString& path);

    int Width() const { return size_.width(); }
    int Height() const { return size_.height(); }

    int Transparent() const { return transparent_; }
    void SetTransparent(int mode);

    bool HasMask() const { return !masks_.empty(); }
    // Draws `mask` into this picture's mask at 0, 0, at its own size. The mask is created
    // on the first call, fully opaque, so what the drawn mask does not cover stays opaque.
    void DrawIntoMask(const Picture& mask);

    // The picture as drawn: transparency and mask applied (ARGB32, premultiplied).
    const QImage& Image() const;
    // The pixels that are not fully transparent (for clicks through a canvas' holes).
    const QRegion& OpaqueRegion() const;
    bool HasTransparency() const;

    // The image as loaded.
    QImage Original() const;
    // Whether the pixels have been read (for tests).
    bool PixelsRead() const { return !prepared_.isNull() || !original_.isNull(); }

private:
    Picture() = default;
    void Invalidate();
    void ApplyTransparency(QImage& img) const;

    QString path_;  // empty for a picture made from an image
    QSize size_;
    bool hasAlpha_ = false;
    mutable QImage original_;  // read from path_ when needed
    int transparent_ = 0;
    std::vector<Picture> masks_;  // drawn into the mask, in order
    mutable QImage prepared_;
    mutable QRegion opaque_;
    mutable bool opaqueComputed_ = false;
};

using PicturePtr = std::shared_ptr<Picture>;

// The application's pictures by numeric resource ID (":/images/<ID>.png").
namespace ResourceFork {

// A new picture of the resources, or null when there is none of that ID.
PicturePtr GetPicture(int resourceId);
// How often GetPicture has been asked for the picture of that ID (tests check loading once).
int ReadCount(int resourceId);

}  // namespace ResourceFork
