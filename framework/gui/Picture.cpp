/*
 * Loads pictures either from an image in memory or lazily from a file, and caches two things
 * prepared from them: the image as drawn and its opaque region. FromFile reads only the header for
 * the size and alpha. Original rereads the file whenever the loaded image has been released. Image
 * applies white-transparency and the masks to an ARGB32 copy, keeps it premultiplied and then
 * drops the file's pixels. SetTransparent and DrawIntoMask invalidate both caches, so each is
 * rebuilt on its next use. ResourceFork counts each request per ID and builds a new picture every
 * time.
 */
#include "Picture.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QImageReader>
#include <QPainter>

Picture::Picture(QImage image)
    : size_(image.size()), hasAlpha_(image.hasAlphaChannel()), original_(std::move(image)) {}

std::shared_ptr<Picture> Picture::FromFile(const QString& path) {
    // The reader only inspects the header here, so no pixels are decoded. An unreadable file or an
    // invalid size gives null.
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return nullptr;
    std::shared_ptr<Picture> picture(new Picture());
    picture->path_ = path;
    picture->size_ = size;
    // An indexed image may hold transparent colours: taken as one that may have alpha.
    const QImage::Format format = reader.imageFormat();
    picture->hasAlpha_ = format == QImage::Format_Indexed8 ||
                         (format != QImage::Format_Invalid &&
                          QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha);
    return picture;
}

QImage Picture::Original() const {
    if (!original_.isNull() || path_.isEmpty())
        return original_;
    return QImage(path_);
}

// Only mode 1 is acted on anywhere; every other value means no white-transparency.
void Picture::SetTransparent(int mode) {
    transparent_ = mode;
    Invalidate();
}

void Picture::DrawIntoMask(const Picture& mask) {
    masks_.push_back(mask);
    Invalidate();
}

void Picture::Invalidate() {
    prepared_ = QImage();
    opaque_ = QRegion();
    opaqueComputed_ = false;
}

// Applies the transparent mode and the masks to the alpha of `img` (ARGB32).
void Picture::ApplyTransparency(QImage& img) const {
    // The mask starts all black (fully opaque), and each mask picture is drawn over it at 0, 0 in
    // order. Because greyscale has no alpha, a later mask replaces an earlier one wherever they
    // overlap, and any area no mask covers stays opaque.
    QImage mask;  // Grayscale8, black = opaque
    if (!masks_.empty()) {
        mask = QImage(img.size(), QImage::Format_Grayscale8);
        mask.fill(Qt::black);
        QPainter p(&mask);
        for (const Picture& m : masks_)
            p.drawImage(0, 0, m.Original().convertToFormat(QImage::Format_Grayscale8));
    }
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uchar* maskLine = mask.isNull() ? nullptr : mask.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            int alpha = qAlpha(line[x]);
            // The test ignores the pixel's own alpha: any pure white pixel becomes fully
            // transparent, before the mask is applied.
            if (transparent_ == 1 && (line[x] & 0xFFFFFF) == 0xFFFFFF)
                alpha = 0;
            if (maskLine)
                alpha = alpha * (255 - maskLine[x]) / 255;
            // The colour channels are unchanged. This only works because the image is still
            // unpremultiplied ARGB32 at this point.
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
}

const QImage& Picture::Image() const {
    // A null original (the file is missing or unreadable) leaves prepared_ null, so the read is
    // tried again on the next call.
    if (!prepared_.isNull())
        return prepared_;
    QImage img = Original().convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return prepared_;
    // With neither mode 1 nor masks, the stored alpha is used as it is.
    if (transparent_ == 1 || !masks_.empty())
        ApplyTransparency(img);
    prepared_ = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // What was read from the file can be read again if it is ever needed.
    if (!path_.isEmpty())
        original_ = QImage();
    return prepared_;
}

bool Picture::HasTransparency() const {
    // hasAlpha_ only says alpha may be present, so OpaqueRegion still scans the pixels to find
    // real holes.
    return transparent_ == 1 || HasMask() || hasAlpha_;
}

const QRegion& Picture::OpaqueRegion() const {
    if (!opaqueComputed_) {
        if (HasTransparency()) {
            // Every pixel with any alpha counts (the anti-aliased edges too). Read in one pass
            // over the picture as drawn: per row its runs of such pixels, and rows with the same
            // runs as the row above widen that band (the region's own banded form).
            const QImage& image = Image();
            std::vector<QRect> rects;
            std::vector<QRect> row;
            size_t bandStart = 0;  // the first rect of the band above
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                row.clear();
                for (int x = 0; x < image.width();) {
                    if (qAlpha(line[x]) == 0) {
                        ++x;
                        continue;
                    }
                    const int start = x;
                    while (x < image.width() && qAlpha(line[x]) != 0) ++x;
                    row.emplace_back(start, y, x - start, 1);
                }
                // A row joins the band above only if that band ended on the previous row and the
                // row's runs match it exactly. For example, runs x 2..4 on rows 0 and 1 give one
                // rect (2, 0, 3 wide, 2 high), and a run 2..5 on row 2 starts a new band. Empty
                // rows add nothing and break a band.
                const bool sameAsAbove =
                    y > 0 && rects.size() - bandStart == row.size() && !row.empty() &&
                    rects[bandStart].bottom() == y - 1 &&
                    std::equal(row.begin(), row.end(), rects.begin() + std::ptrdiff_t(bandStart),
                               [](const QRect& a, const QRect& b) {
                                   return a.left() == b.left() && a.right() == b.right();
                               });
                if (sameAsAbove) {
                    for (size_t i = bandStart; i < rects.size(); ++i) rects[i].setBottom(y);
                } else if (!row.empty()) {
                    bandStart = rects.size();
                    rects.insert(rects.end(), row.begin(), row.end());
                }
            }
            opaque_ = QRegion();
            // The rects are already in the banded y-then-x order that setRects expects.
            opaque_.setRects(rects.data(), int(rects.size()));
        } else {
            // With no transparency the whole size is opaque, and no pixels are read.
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
    // Counted before loading, so a missing image still counts. Nothing is cached here: every call
    // builds a new picture.
    ++Reads()[resourceId];
    return Picture::FromFile(QStringLiteral(":/images/%1.png").arg(resourceId));
}

int ReadCount(int resourceId) {
    const auto it = Reads().find(resourceId);
    return it == Reads().end() ? 0 : it->second;
}

}  // namespace ResourceFork
