// Draws every picture of the application into one folder, one PNG per resource ID.
//
// The pictures are committed; the build never runs this program. To redraw them:
//     resources/art/draw_art.sh
// The file formats (plain, white-transparent, fill plus mask) are described in
// resources/README.md.

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The palette: charcoal frame, light greys, one amber accent.
const QColor kCharcoal(0x25, 0x28, 0x2c);
const QColor kCharcoalHigh(0x3b, 0x40, 0x46);
const QColor kCharcoalLow(0x1d, 0x20, 0x23);
const QColor kInk(0x2f, 0x33, 0x38);
const QColor kGrey(0x62, 0x68, 0x6e);
const QColor kGreyMid(0x8a, 0x90, 0x97);
const QColor kGreyLight(0xa4, 0xaa, 0xb0);
const QColor kRule(0xd9, 0xdd, 0xe1);
const QColor kPanel(0xf4, 0xf5, 0xf7);
const QColor kPaper(0xf6, 0xf7, 0xf8);  // light fills that must not count as white
const QColor kAmber(0xf2, 0xa2, 0x27);
const QColor kAmberDark(0xb0, 0x68, 0x04);
const QColor kAmberPale(0xff, 0xf6, 0xe6);
const QColor kAmberLine(0xe4, 0xb0, 0x60);

QString gOutDir;

QImage NewCanvas(int w, int h, const QColor& fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

QFont Font(int pixelSize, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

QString PathFor(int id) {
    return QStringLiteral("%1/%2.png").arg(gOutDir).arg(id);
}

void Write(const QImage& img, int id) {
    if (!img.save(PathFor(id), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(PathFor(id)));
        std::exit(1);
    }
}

// The art composited over white, without alpha.
QImage OverWhite(const QImage& art) {
    QImage out = NewCanvas(art.width(), art.height(), Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, art);
    p.end();
    return out.convertToFormat(QImage::Format_RGB32);
}

// Plain picture without transparency.
void SaveOpaque(const QImage& art, int id) {
    Write(OverWhite(art), id);
}

// Plain picture that keeps its own alpha channel.
void SaveWithAlpha(const QImage& art, int id) {
    Write(art.convertToFormat(QImage::Format_ARGB32), id);
}

// White-transparent picture: composited over pure white, which is the transparent colour;
// a covered pixel that happens to come out pure white is nudged off white so it stays visible.
void SaveWhiteTransparent(const QImage& art, int id) {
    QImage out = OverWhite(art);
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            if (qAlpha(art.pixel(x, y)) > 0 && out.pixel(x, y) == qRgb(255, 255, 255)) {
                out.setPixel(x, y, qRgb(254, 254, 254));
            }
        }
    }
    Write(out, id);
}

// Fill of a masked picture: the art's unpremultiplied colour wherever it covers anything,
// white elsewhere, so that the mask alone decides what shows.
void SaveFill(const QImage& art, int id) {
    const QImage straight = art.convertToFormat(QImage::Format_ARGB32);
    QImage out(art.size(), QImage::Format_RGB32);
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            const QRgb c = straight.pixel(x, y);
            out.setPixel(x, y, qAlpha(c) == 0 ? qRgb(255, 255, 255) : (c | 0xff000000u));
        }
    }
    Write(out, id);
}

// Mask of a masked picture: grey level 255 - alpha (black opaque, white transparent).
void SaveMask(const QImage& art, int id) {
    QImage out(art.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            out.scanLine(y)[x] = static_cast<uchar>(255 - qAlpha(art.pixel(x, y)));
        }
    }
    Write(out, id);
}

QImage Draw(int w, int h, const std::function<void(QPainter&)>& paint) {
    QImage img = NewCanvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p);
    p.end();
    return img;
}

QPen Stroke(const QColor& c, qreal width) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A body with a square top edge and rounded bottom corners: from (topLeft, top) and
// (topRight, top) down to the bottom edge between bottomLeft and bottomRight.
QPainterPath OpenTopBody(qreal top, qreal bottom, qreal topLeft, qreal topRight, qreal bottomLeft,
                         qreal bottomRight, qreal radius) {
    QPainterPath body;
    body.moveTo(topLeft, top);
    body.lineTo(topRight, top);
    body.lineTo(bottomRight, bottom - radius);
    body.quadTo(bottomRight, bottom, bottomRight - radius, bottom);
    body.lineTo(bottomLeft + radius, bottom);
    body.quadTo(bottomLeft, bottom, bottomLeft, bottom - radius);
    body.closeSubpath();
    return body;
}

// ---------------------------------------------------------------------------------------------
// Glyphs, designed on a 16 x 16 grid and scaled by the caller's painter.

// Load: an amber arrow going down into a tray.
void GlyphLoad(QPainter& p) {
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{2, 10}, {2, 14}, {14, 14}, {14, 10}}));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRect(QRectF(7, 1, 2, 6));
    p.drawPolygon(QPolygonF({{3.5, 6.5}, {12.5, 6.5}, {8, 11.5}}));
}

// Save: a disk with an amber label.
void GlyphSave(QPainter& p) {
    QPainterPath body;
    body.moveTo(1, 2.5);
    body.quadTo(1, 1, 2.5, 1);
    body.lineTo(12, 1);
    body.lineTo(15, 4);
    body.lineTo(15, 13.5);
    body.quadTo(15, 15, 13.5, 15);
    body.lineTo(2.5, 15);
    body.quadTo(1, 15, 1, 13.5);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(body);
    p.setBrush(kGreyLight);
    p.drawRect(QRectF(4, 1, 7, 4.5));
    p.setBrush(kInk);
    p.drawRect(QRectF(8.5, 2, 1.5, 2.5));
    p.setBrush(kAmber);
    p.drawRoundedRect(QRectF(3.5, 8.5, 9, 6.5), 0.8, 0.8);
}

// Trash: a bin with an amber lid.
void GlyphTrash(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRoundedRect(QRectF(1, 3, 14, 2), 0.8, 0.8);
    p.drawRoundedRect(QRectF(6, 1, 4, 3), 0.8, 0.8);
    p.setBrush(kInk);
    p.drawPath(OpenTopBody(6, 15.2, 2.75, 13.25, 3.75, 12.25, 1.2));
    p.setPen(Stroke(kGreyLight, 1));
    for (qreal x : {5.9, 8.0, 10.1}) {
        p.drawLine(QPointF(x, 8), QPointF(x, 13.2));
    }
}

// Rename: an amber pencil over a baseline.
void GlyphRename(QPainter& p) {
    p.save();
    p.translate(8.5, 7.5);
    p.rotate(-45);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRect(QRectF(-5, -2, 8.5, 4));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(-7.5, -2, 2.2, 4), 0.7, 0.7);
    p.setBrush(QColor(0xe8, 0xd2, 0xa8));
    p.drawPolygon(QPolygonF({{3.5, -2}, {7.5, 0}, {3.5, 2}}));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({{6.1, -0.7}, {7.5, 0}, {6.1, 0.7}}));
    p.restore();
    p.setPen(QPen(kGreyMid, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 14.75), QPointF(14.5, 14.75));
}

// Delete: a cross in a charcoal disc.
void GlyphDelete(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(Stroke(kPaper, 2));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

// Duplicate / create: two sheets, the front one with an amber plus.
void GlyphDuplicate(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0xe4, 0xe7, 0xeb));
    p.drawRoundedRect(QRectF(1.5, 1.5, 9, 10), 1, 1);
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(5.5, 4.5, 9, 10), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRect(QRectF(9, 6.5, 2, 6));
    p.drawRect(QRectF(7, 8.5, 6, 2));
}

// Backup: an archive box with an amber body.
void GlyphBackup(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(1, 2, 14, 4), 1, 1);
    p.setBrush(kAmber);
    p.drawPath(OpenTopBody(6.5, 15, 2, 14, 2, 14, 1.5));
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(5.5, 8.5, 5, 2), 1, 1);
}

// Options: a charcoal gear.
void GlyphOptions(QPainter& p) {
    QPainterPath gear;
    gear.addEllipse(QPointF(8, 8), 5, 5);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-1.4, -7.5, 2.8, 4), 0.6, 0.6);
        QTransform t;
        t.translate(8, 8);
        t.rotate(i * 45.0);
        gear = gear.united(t.map(tooth));
    }
    QPainterPath hole;
    hole.addEllipse(QPointF(8, 8), 2.1, 2.1);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(gear.subtracted(hole));
}

// Profile: a person; one path, so the two profile pictures share one mask.
QPainterPath PersonShape() {
    QPainterPath head;
    head.addEllipse(QPointF(8, 4.6), 3.4, 3.4);
    QPainterPath shoulders;
    shoulders.addEllipse(QRectF(1.5, 9.4, 13, 12));
    QPainterPath clip;
    clip.addRect(QRectF(0, 0, 16, 15));
    return head.united(shoulders.intersected(clip));
}

// Preferences: three slider tracks with knobs, on a 32 x 32 grid.
void GlyphSliders(QPainter& p, const QColor& track, const QColor& knob, const QColor& accent,
                  const QColor& knobRim) {
    const qreal ys[] = {7, 16, 25};
    const qreal xs[] = {11, 22, 15};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(track, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, ys[i]), QPointF(29, ys[i]));
        p.setPen(QPen(knobRim, 1.5));
        p.setBrush(i == 1 ? accent : knob);
        p.drawEllipse(QPointF(xs[i], ys[i]), 4, 4);
    }
}

// Draws a 16-grid glyph into a square of the given size at (x, y).
void PlaceGlyph(QPainter& p, const std::function<void(QPainter&)>& glyph, qreal x, qreal y,
                qreal size) {
    p.save();
    p.translate(x, y);
    p.scale(size / 16.0, size / 16.0);
    glyph(p);
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// Pictures

QImage SmallIcon(const std::function<void(QPainter&)>& glyph) {
    return Draw(16, 16, [&](QPainter& p) { glyph(p); });
}

// A large command-button face: glyph and word centred together, on transparency.
QImage ButtonFace(int w, int h, const std::function<void(QPainter&)>& glyph, const QString& word,
                  int textPx) {
    return Draw(w, h, [&](QPainter& p) {
        const QFont f = Font(textPx, true);
        const QFontMetricsF fm(f);
        const qreal glyphSize = 32;
        const qreal gap = 9;
        const qreal total = glyphSize + gap + fm.horizontalAdvance(word);
        const qreal x = std::round((w - total) / 2);
        const qreal y = std::round((h - glyphSize) / 2);
        PlaceGlyph(p, glyph, x, y, glyphSize);
        p.setFont(f);
        p.setPen(kInk);
        const qreal baseline = std::round(h / 2.0 + (fm.ascent() - fm.descent()) / 2);
        p.drawText(QPointF(x + glyphSize + gap, baseline), word);
    });
}

// Header of the main window: the product name on charcoal, an amber rule below.
QImage Header() {
    return Draw(519, 64, [](QPainter& p) {
        p.fillRect(QRect(0, 0, 519, 64), kCharcoal);
        p.fillRect(QRect(0, 0, 519, 1), kCharcoalHigh);
        p.fillRect(QRect(0, 61, 519, 3), kAmber);
        p.save();
        p.translate(20, 13);
        GlyphSliders(p, kGrey, QColor(0xee, 0xef, 0xf1), kAmber, kCharcoal);
        p.restore();
        const QFont light = Font(23);
        const QFont bold = Font(23, true);
        const qreal baseline = 31;
        p.setFont(light);
        p.setPen(Qt::white);
        p.drawText(QPointF(64, baseline), QStringLiteral("Harrowby"));
        const qreal x2 = 64 + QFontMetricsF(light).horizontalAdvance(QStringLiteral("Harrowby "));
        p.setFont(bold);
        p.setPen(kAmber);
        p.drawText(QPointF(x2, baseline), QStringLiteral("Vantrell"));
        p.setFont(Font(11));
        p.setPen(kGreyLight);
        p.drawText(QPointF(65, 49), QStringLiteral("Preference profiles for Final Cut Pro"));
    });
}

// Footer of the main window with the drag corner at bottom right.
QImage Footer() {
    return Draw(518, 40, [](QPainter& p) {
        p.fillRect(QRect(0, 0, 518, 40), kCharcoal);
        p.fillRect(QRect(0, 0, 518, 1), kCharcoalLow);
        p.fillRect(QRect(0, 1, 518, 1), kCharcoalHigh);
        p.setPen(QPen(kGrey, 1.2, Qt::SolidLine, Qt::RoundCap));
        for (int k : {4, 8, 12}) {
            p.drawLine(QPointF(516 - k, 38), QPointF(516, 38 - k));
        }
    });
}

// The arrows of the "MORE" indicator; the word itself is drawn over their middle.
QImage MoreArrows() {
    return Draw(77, 20, [](QPainter& p) {
        p.fillRect(QRect(0, 0, 77, 20), Qt::white);
        p.setPen(Stroke(kGreyMid, 1.6));
        p.setBrush(Qt::NoBrush);
        for (qreal cx : {7.5, 69.5}) {
            for (qreal dy : {0.0, 4.5}) {
                p.drawPolyline(QPolygonF({{cx - 4, 3.5 + dy}, {cx, 7.5 + dy}, {cx + 4, 3.5 + dy}}));
            }
        }
    });
}

// The "Final Cut Pro is running" panel laid over the Load, Save and Trash buttons. The band
// from y 205 to 235 is left plain for the "more info" link placed at 21, 211.
QImage RunningWarning() {
    return Draw(139, 250, [](QPainter& p) {
        const QRectF panel(6.5, 3.5, 128, 243);
        QPainterPath outline;
        outline.addRoundedRect(panel, 9, 9);
        p.setPen(QPen(kAmberLine, 1));
        p.setBrush(kAmberPale);
        p.drawPath(outline);

        // Amber band with the warning sign.
        p.save();
        p.setClipPath(outline);
        p.fillRect(QRectF(6, 3, 129, 80), kAmber);
        p.restore();
        QPainterPath sign;
        sign.moveTo(70.5, 16);
        sign.lineTo(95, 63);
        sign.lineTo(46, 63);
        sign.closeSubpath();
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        p.drawPath(sign);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(68.3, 30, 4.4, 19), 2.2, 2.2);
        p.drawEllipse(QPointF(70.5, 55.5), 2.7, 2.7);

        p.setPen(kInk);
        p.setFont(Font(14, true));
        p.drawText(QRectF(12, 92, 117, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Final Cut Pro\nis running"));
        p.setPen(QPen(kAmberLine, 1));
        p.drawLine(QPointF(46, 136.5), QPointF(95, 136.5));
        p.setPen(kGrey);
        p.setFont(Font(11));
        p.drawText(QRectF(13, 144, 115, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Quit Final Cut Pro to Load, Save or Trash preferences."));
    });
}

// The application icon: preference sliders on a strip of film, on a charcoal tile.
QImage AppIcon() {
    return Draw(128, 128, [](QPainter& p) {
        const QRectF tile(8, 8, 112, 112);
        QPainterPath shape;
        shape.addRoundedRect(tile, 25, 25);
        QLinearGradient g(0, 8, 0, 120);
        g.setColorAt(0, kCharcoalHigh);
        g.setColorAt(1, kCharcoalLow);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(shape);
        p.setClipPath(shape);
        p.setBrush(QColor(0x4c, 0x52, 0x59));
        for (int i = 0; i < 6; ++i) {
            const qreal x = 29 + i * 12.5;
            p.drawRoundedRect(QRectF(x, 17, 7, 7), 1.8, 1.8);
            p.drawRoundedRect(QRectF(x, 104, 7, 7), 1.8, 1.8);
        }
        p.setPen(QPen(QColor(0x4c, 0x52, 0x59), 1));
        p.drawLine(QPointF(8, 30.5), QPointF(120, 30.5));
        p.drawLine(QPointF(8, 97.5), QPointF(120, 97.5));
        p.translate(28, 28);
        p.scale(2.25, 2.25);
        GlyphSliders(p, QColor(0x78, 0x7f, 0x87), QColor(0xf1, 0xf2, 0xf4), kAmber, kCharcoalLow);
    });
}

// Numbered amber disc of the welcome steps.
void StepNumber(QPainter& p, qreal cx, qreal cy, int n) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(cx, cy), 11, 11);
    p.setPen(Qt::white);
    p.setFont(Font(13, true));
    p.drawText(QRectF(cx - 11, cy - 11, 22, 22), Qt::AlignCenter, QString::number(n));
}

// The welcome picture that covers the empty main window. Its opaque part spans the window
// between the header and the footer and between the two black side bars, with a hole over
// the Save button (11, 153, 120 x 60), so the header, the footer and the Save button show
// through.
QImage Welcome() {
    return Draw(519, 572, [](QPainter& p) {
        const QRectF area(5, 64, 507, 439);
        const QRectF hole(8, 150, 126, 66);
        QPainterPath holePath;
        holePath.addRoundedRect(hole, 7, 7);
        QPainterPath body;
        body.addRect(area);
        body = body.subtracted(holePath);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(body);

        // Left column: the Save button stays uncovered, with a ring and a hint around it.
        QPainterPath column;
        column.addRect(QRectF(5, 64, 134, 439));
        p.setBrush(kPanel);
        p.drawPath(column.subtracted(holePath));
        p.fillRect(QRectF(139, 64, 1, 439), kRule);
        p.setPen(QPen(kAmber, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(hole.adjusted(-1.5, -1.5, 1.5, 1.5), 8.5, 8.5);

        p.setPen(kAmberDark);
        p.setFont(Font(13, true));
        p.drawText(QRectF(5, 100, 134, 20), Qt::AlignCenter, QStringLiteral("Start here"));
        p.setPen(Stroke(kAmber, 2.5));
        p.drawLine(QPointF(72, 124), QPointF(72, 138));
        p.drawPolyline(QPolygonF({{66, 133}, {72, 139}, {78, 133}}));

        p.setPen(kGrey);
        p.setFont(Font(11));
        p.drawText(QRectF(14, 230, 116, 80), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Save stores Final Cut Pro's current set-up as a profile."));

        // Right side: greeting and the steps to the first profile.
        const qreal left = 168;
        const qreal width = 318;
        p.setPen(kGrey);
        p.setFont(Font(15));
        p.drawText(QPointF(left, 106), QStringLiteral("Welcome to"));
        const QFont name = Font(27, true);
        p.setFont(name);
        p.setPen(kInk);
        p.drawText(QPointF(left - 1, 138), QStringLiteral("Harrowby"));
        p.setPen(kAmberDark);
        p.drawText(
            QPointF(left - 1 + QFontMetricsF(name).horizontalAdvance(QStringLiteral("Harrowby ")),
                    138),
            QStringLiteral("Vantrell"));
        p.setPen(kGrey);
        p.setFont(Font(12));
        p.drawText(QRectF(left, 152, width, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Keep each Final Cut Pro set-up you use as a profile, and "
                                  "switch between them at any time."));
        p.fillRect(QRectF(left, 201, width, 1), kRule);

        struct Step {
            QString title;
            QString text;
        };
        const Step steps[] = {
            {QStringLiteral("Set up Final Cut Pro"),
             QStringLiteral("Arrange its windows, keyboard layouts, button bars and settings "
                            "the way you like them.")},
            {QStringLiteral("Quit Final Cut Pro"),
             QStringLiteral("Profiles can be saved and loaded only while it is closed.")},
            {QStringLiteral("Press Save"),
             QStringLiteral("Final Cut Pro's current configuration becomes your first "
                            "profile. Name it, and it appears in this list.")},
        };
        qreal y = 222;
        int n = 1;
        for (const Step& s : steps) {
            StepNumber(p, left + 11, y + 9, n++);
            p.setPen(kInk);
            p.setFont(Font(13, true));
            p.drawText(QPointF(left + 34, y + 14), s.title);
            p.setPen(kGrey);
            p.setFont(Font(12));
            p.drawText(QRectF(left + 34, y + 22, width - 34, 50),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s.text);
            y += 76;
        }

        p.fillRect(QRectF(left, 452, width, 1), kRule);
        p.setPen(kGreyMid);
        p.setFont(Font(11));
        p.drawText(QRectF(left, 460, width, 36), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Later, select a profile and press Load to bring that set-up "
                                  "back into Final Cut Pro."));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    gOutDir = QString::fromLocal8Bit(argv[1]);

    // Small icons (white is transparent in the white-transparent ones).
    SaveWhiteTransparent(SmallIcon(GlyphLoad), 168);
    SaveWithAlpha(SmallIcon(GlyphRename), 169);
    SaveWhiteTransparent(SmallIcon(GlyphSave), 170);
    SaveWhiteTransparent(SmallIcon(GlyphTrash), 171);
    SaveWhiteTransparent(SmallIcon(GlyphDuplicate), 172);
    SaveWithAlpha(SmallIcon(GlyphDelete), 173);
    SaveWhiteTransparent(SmallIcon(GlyphOptions), 174);
    SaveWhiteTransparent(SmallIcon(GlyphBackup), 175);

    // Profile rows: one shape, two colours, one mask.
    const QPainterPath person = PersonShape();
    auto personIn = [&](const QColor& c) {
        return Draw(16, 16, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(person);
        });
    };
    SaveFill(personIn(kGreyMid), 179);
    SaveFill(personIn(kAmber), 181);
    SaveMask(personIn(Qt::black), 182);

    SaveOpaque(MoreArrows(), 198);
    SaveOpaque(Footer(), 219);

    const QImage warning = RunningWarning();
    SaveFill(warning, 222);
    SaveMask(warning, 226);

    const QImage icon = AppIcon();
    SaveFill(icon, 224);
    SaveMask(icon, 225);

    SaveOpaque(Header(), 227);

    SaveWithAlpha(ButtonFace(112, 52, GlyphLoad, QStringLiteral("Load"), 17), 248);
    SaveWithAlpha(ButtonFace(112, 52, GlyphSave, QStringLiteral("Save"), 17), 249);
    SaveWithAlpha(ButtonFace(92, 47, GlyphTrash, QStringLiteral("Trash"), 15), 250);

    const QImage welcome = Welcome();
    SaveFill(welcome, 253);
    SaveMask(welcome, 254);
    return 0;
}
