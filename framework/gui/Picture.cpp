#include "Picture.h"

#include <map>

#include <QBitmap>
#include <QPainter>

Picture::Picture(QImage image) : original_(std::move(image)) {}

void Picture::SetTransparent(int mode) {
    transparent_ = mode;
    Invalidate();
}

void Picture::DrawIntoMask(const Picture& mask) {
    if (mask_.isNull()) {
        mask_ = QImage(original_.size(), QImage::Format_Grayscale8);
        mask_.fill(Qt::black);
    }
    QPainter p(&mask_);
    p.drawImage(0, 0, mask.Original().convertToFormat(QImage::Format_Grayscale8));
    p.end();
    Invalidate();
}

void Picture::Invalidate() {
    prepared_ = QImage();
    opaque_ = QRegion();
    opaqueComputed_ = false;
}

const QImage& Picture::Image() const {
    if (!prepared_.isNull() || original_.isNull())
        return prepared_;
    QImage img = original_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uchar* maskLine =
            mask_.isNull() || y >= mask_.height() ? nullptr : mask_.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            int alpha = qAlpha(line[x]);
            if (transparent_ == 1 && (line[x] & 0xFFFFFF) == 0xFFFFFF)
                alpha = 0;
            if (maskLine && x < mask_.width())
                alpha = alpha * (255 - maskLine[x]) / 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    prepared_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return prepared_;
}

bool Picture::HasTransparency() const {
    return transparent_ == 1 || HasMask() || original_.hasAlphaChannel();
}

const QRegion& Picture::OpaqueRegion() const {
    if (!opaqueComputed_) {
        if (HasTransparency()) {
            // Every pixel with any alpha counts (the anti-aliased edges too).
            QImage any = Image().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < any.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(any.scanLine(y));
                for (int x = 0; x < any.width(); ++x)
                    line[x] = qAlpha(line[x]) > 0 ? 0xFF000000 : 0;
            }
            opaque_ = QRegion(QBitmap::fromImage(any.createAlphaMask()));
        } else {
            opaque_ = QRegion(0, 0, Width(), Height());
        }
        opaqueComputed_ = true;
    }
    return opaque_;
}

namespace ResourceFork {

namespace {
std::map<int, int>& Reads() {
    static std::map<int, int> reads;
    return reads;
}
}  // namespace

PicturePtr GetPicture(int resourceId) {
    ++Reads()[resourceId];
    QImage image(QStringLiteral(":/images/%1.png").arg(resourceId));
    if (image.isNull())
        return nullptr;
    return std::make_shared<Picture>(std::move(image));
}

int ReadCount(int resourceId) {
    const auto it = Reads().find(resourceId);
    return it == Reads().end() ? 0 : it->second;
}

}  // namespace ResourceFork
