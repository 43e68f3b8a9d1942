/*
 * Paints the album's own window faces and small bitmaps, and uses them where a skin leaves a gap.
 * Load builds the full set, passing each of the three faces through OrPainted, which keeps the
 * skin's picture or falls back on PaintOwnFace. Reload replaces only those three; the page-text
 * background and the track thumb stay as Load made them. A face covers the whole strip, so the
 * window can show a pressed or hovered button by copying the same rectangle from another face.
 */
#include "album/albumfaces.h"

#include "album/core/album_layout.h"
#include "platform/qt_rect.h"
#include "platform/skin.h"

#include <QPainter>
#include <QPainterPath>

namespace quil::album {

namespace {

using quil::ToQRect;

void DrawGlyph(QPainter& p, int id, const QRect& r)
{
    const QRectF box = QRectF(r).adjusted(4, 4, -4, -4);
    switch (id) {
    case kTurnOff:
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: starting
        // at 120 and sweeping 300 degrees ends at 60, which leaves a gap at the top for the line
        // drawn next.
        p.drawArc(box, 120 * 16, 300 * 16);
        p.drawLine(QPointF(box.center().x(), box.top() - 1), QPointF(box.center().x(), box.center().y()));
        break;
    case kMinimize: p.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom())); break;
    case kWallpaper:
        p.drawRect(box);
        p.drawLine(box.bottomLeft(), QPointF(box.center().x(), box.center().y()));
        p.drawLine(QPointF(box.center().x(), box.center().y()), box.bottomRight());
        break;
    case kSaveAs:
        p.drawRect(box);
        p.drawRect(QRectF(box.left() + 3, box.top(), box.width() - 6, box.height() / 3));
        break;
    case kPageUp: {
        QPainterPath up;
        up.moveTo(box.center().x(), box.top());
        up.lineTo(box.right(), box.bottom());
        up.lineTo(box.left(), box.bottom());
        up.closeSubpath();
        p.drawPath(up);
        break;
    }
    case kPageDown: {
        QPainterPath down;
        down.moveTo(box.left(), box.top());
        down.lineTo(box.right(), box.top());
        down.lineTo(box.center().x(), box.bottom());
        down.closeSubpath();
        p.drawPath(down);
        break;
    }
    default: break;
    }
}

QImage OwnPageTextBackground()
{
    QImage image(148, 21, QImage::Format_RGB32);
    image.fill(QColor(16, 24, 20));
    QPainter p(&image);
    p.setPen(QColor(60, 90, 70));
    // An outline drawn with a one-pixel pen covers one pixel more than the size given, so 147 by
    // 20 frames the whole 148 by 21 image.
    p.drawRect(0, 0, 147, 20);
    return image;
}

QImage OwnTrackThumb()
{
    QImage image(14, 13, QImage::Format_RGB32);
    image.fill(QColor(150, 160, 175));
    QPainter p(&image);
    p.setPen(QColor(230, 235, 240));
    p.drawLine(0, 0, 13, 0);
    p.drawLine(0, 0, 0, 12);
    p.setPen(QColor(70, 75, 85));
    p.drawLine(1, 12, 13, 12);
    p.drawLine(13, 1, 13, 12);
    return image;
}

QImage OrPainted(QImage image, int id) { return image.isNull() ? PaintOwnFace(id) : image; }

}  // namespace

QImage PaintOwnFace(int id)
{
    QImage face(kWindowWidth, kFaceHeight, QImage::Format_RGB32);
    face.fill(QColor(58, 64, 74));
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(110, 118, 130));
    p.drawRect(0, 0, kWindowWidth - 1, kWindowHeight - 1);
    p.fillRect(ToQRect(kThumbArea), QColor(24, 26, 30));
    const QColor button = id == kFacePressed ? QColor(40, 44, 52)
                          : id == kFaceHover ? QColor(96, 108, 124)
                                             : QColor(76, 84, 96);
    const QColor glyph = id == kFaceHover ? QColor(255, 230, 120) : QColor(215, 220, 228);
    for (const auto& c : kControls) {
        const QRect r = ToQRect(c.rect);
        // The track has no pressed or hover look and no glyph; the window draws its thumb over
        // this plain fill.
        if (c.id == kPageTrack) {
            p.fillRect(r, QColor(30, 32, 38));
            continue;
        }
        p.setPen(QColor(20, 22, 26));
        p.setBrush(button);
        // The half-pixel inset puts the antialiased outline on pixel centres, so its straight
        // sides stay one pixel wide.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setPen(QPen(glyph, 1.4));
        // Without this the rectangles and triangles of the glyphs would be filled with the button
        // colour.
        p.setBrush(Qt::NoBrush);
        DrawGlyph(p, c.id, r);
    }
    return face;
}

AlbumFaces AlbumFaces::Load(const std::string& skinName)
{
    const SkinBitmaps bitmaps = LoadSkinBitmaps(skinName, {kFaceNormal, kFacePressed, kFaceHover});
    auto get = [&bitmaps](int id) {
        const auto it = bitmaps.find(id);
        return OrPainted(it == bitmaps.end() ? QImage() : it->second, id);
    };
    AlbumFaces faces;
    faces.normal = get(kFaceNormal);
    faces.pressed = get(kFacePressed);
    faces.hover = get(kFaceHover);
    faces.pageText = OwnPageTextBackground();
    faces.trackThumb = OwnTrackThumb();
    return faces;
}

bool AlbumFaces::Reload(const std::string& skinName)
{
    SkinBitmaps bitmaps{{kFaceNormal, normal}, {kFacePressed, pressed}, {kFaceHover, hover}};
    // A failed change returns before any field is assigned, so the old faces stay in use.
    if (!ChangeSkinBitmaps(skinName, {kFaceNormal, kFacePressed, kFaceHover}, bitmaps)) return false;
    // Indexing the map gives a null image for a face it lacks, and OrPainted then paints that one.
    normal = OrPainted(bitmaps[kFaceNormal], kFaceNormal);
    pressed = OrPainted(bitmaps[kFacePressed], kFacePressed);
    hover = OrPainted(bitmaps[kFaceHover], kFaceHover);
    return true;
}

}  // namespace quil::album
