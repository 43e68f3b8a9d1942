// skingen: paints the default skin bitmaps, named by their resource id
// ("103.png"), plus a skin.qrc listing them.
//
//   skingen <output folder> [--variant=default|test]
//
// The "test" variant is a deliberately incomplete, differently coloured skin
// (frame and mute lamp only) that the skin-loading tests use.
#include "tv/res/frame_geometry.h"
#include "tv/res/panel_layout.h"

#include "platform/cmdline.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>
#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace {

// The colours shared by the painters, which take them by const reference. The defaults are the
// default skin; a different look is made by changing fields of a copy before painting, as main
// does for the test variant and LitModeButton does for a lit face.
struct Palette {
    QColor bodyTop{0x3a, 0x3f, 0x47};
    QColor bodyBottom{0x1b, 0x1d, 0x22};
    QColor bezel{0x0c, 0x0d, 0x10};
    QColor edgeLight{0x5c, 0x63, 0x6e};
    QColor face{0x2a, 0x2e, 0x35};
    QColor faceHover{0x34, 0x6d, 0xb5};
    QColor facePressed{0x15, 0x3c, 0x6e};
    QColor icon{0xe4, 0xe8, 0xee};
    QColor accent{0x4d, 0xa3, 0xff};
};

// Selects the colours of a face and, for panel buttons, which layout rectangle FaceIn uses.
enum class FaceState { Normal, Hover, Pressed };

// The right and bottom edges of a RECT are exclusive, so the plain differences are the full width
// and height.
QRectF ToRectF(const RECT& r) { return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Draws the icon of a frame button centred in r, scaled to its shorter side. An id without a case
// draws nothing, and the painter's state is restored for the caller.
void DrawIcon(QPainter& p, int button, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    // Half the icon's usual extent. The mute lamp's 25 by 17 rectangle gives 17 * 0.32 = 5.44. The
    // panel icon is 4.4 s wide, about 1.4 times the shorter side, so it needs a button clearly
    // wider than high.
    const double s = std::min(r.width(), r.height()) * 0.32;
    // dx moves the speaker left to make room for the marks beside it. The brush is cleared again
    // at the end, so that shapes drawn afterwards stay outlines.
    auto speaker = [&](double dx) {
        QPainterPath path;
        QPointF o = c + QPointF(dx, 0);
        path.moveTo(o + QPointF(-s * 0.9, -s * 0.35));
        path.lineTo(o + QPointF(-s * 0.45, -s * 0.35));
        path.lineTo(o + QPointF(0, -s * 0.85));
        path.lineTo(o + QPointF(0, s * 0.85));
        path.lineTo(o + QPointF(-s * 0.45, s * 0.35));
        path.lineTo(o + QPointF(-s * 0.9, s * 0.35));
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
        p.setBrush(Qt::NoBrush);
    };
    switch (button) {
    case BTN_POWER: {
        QRectF ring(c.x() - s, c.y() - s, 2 * s, 2 * s);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Starting at 120 and sweeping 300 degrees ends at 60, which leaves a gap of 60 degrees at
        // the top for the power stroke.
        p.drawArc(ring, 120 * 16, 300 * 16);
        p.drawLine(c + QPointF(0, -s * 1.2), c + QPointF(0, -s * 0.1));
        break;
    }
    case BTN_CHANNEL_UP:
    case BTN_CHANNEL_DOWN: {
        // y grows downwards, so -1 points up: the base then lies at +0.5 s and the tip at -0.7 s.
        double dir = button == BTN_CHANNEL_UP ? -1 : 1;
        QPolygonF tri{c + QPointF(-s, -dir * s * 0.5), c + QPointF(s, -dir * s * 0.5), c + QPointF(0, dir * s * 0.7)};
        p.setBrush(color);
        p.drawPolygon(tri);
        break;
    }
    case BTN_VOLUME_UP:
    case BTN_VOLUME_DOWN:
        speaker(-s * 0.3);
        p.drawLine(c + QPointF(s * 0.5, 0), c + QPointF(s * 1.3, 0));
        // The stroke crosses the horizontal one at its middle, (0.5 + 1.3) / 2 = 0.9 s, and turns
        // the minus into a plus.
        if (button == BTN_VOLUME_UP) p.drawLine(c + QPointF(s * 0.9, -s * 0.4), c + QPointF(s * 0.9, s * 0.4));
        break;
    case BTN_MUTE:
        speaker(-s * 0.3);
        p.drawLine(c + QPointF(s * 0.4, -s * 0.4), c + QPointF(s * 1.2, s * 0.4));
        p.drawLine(c + QPointF(s * 0.4, s * 0.4), c + QPointF(s * 1.2, -s * 0.4));
        break;
    case BTN_PANEL: {
        QRectF box(c.x() - s * 2.2, c.y() - s * 0.9, s * 4.4, s * 1.8);
        p.drawRoundedRect(box, 1.5, 1.5);
        for (int i = 0; i < 3; ++i) {
            // The three bars stand at 25, 50 and 75 percent of the box width.
            double x = box.left() + box.width() * (0.25 + 0.25 * i);
            p.drawLine(QPointF(x, box.top() + 2.5), QPointF(x, box.bottom() - 2.5));
        }
        break;
    }
    case BTN_MINIMIZE: p.drawLine(c + QPointF(-s * 1.1, s * 0.8), c + QPointF(s * 1.1, s * 0.8)); break;
    case BTN_FULLSCREEN: p.drawRect(QRectF(c.x() - s * 1.1, c.y() - s * 0.9, s * 2.2, s * 1.8)); break;
    case BTN_CLOSE:
        p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
        p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
        break;
    default: break;
    }
    p.restore();
}

// Paints one frame button: a shaded rounded face first, then its icon on top. DrawPanelFace
// repeats the same shading for the panel buttons, so a change of look has to be made in both to
// keep the set uniform.
void DrawFace(QPainter& p, int button, const QRectF& r, FaceState state, const Palette& pal)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor base = state == FaceState::Hover ? pal.faceHover : state == FaceState::Pressed ? pal.facePressed : pal.face;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // The shading turns over when pressed. A resting face runs from light at the top to dark at
    // the bottom and looks raised; a pressed one runs from dark to light and looks sunken.
    g.setColorAt(0, state == FaceState::Pressed ? base.darker(120) : base.lighter(125));
    g.setColorAt(1, state == FaceState::Pressed ? base.lighter(110) : base.darker(115));
    p.setPen(QPen(state == FaceState::Normal ? pal.edgeLight : pal.accent, 1));
    p.setBrush(g);
    // The one-pixel pen is centred on the path, so half a pixel of inset keeps the outline inside
    // r. For a face from 0 to 43 the path runs from 0.5 to 42.5 and the stroke covers exactly 0 to
    // 43.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // The icon moves slightly right and down with the pressed face, while the face itself stays in
    // place.
    QRectF iconRect = state == FaceState::Pressed ? r.translated(0.5, 1) : r;
    DrawIcon(p, button, iconRect, pal.icon);
    p.restore();
}

// The fill is needed because a new QImage holds undefined pixels. The format has no transparency,
// so whatever lies outside a rounded corner stays visible in the saved bitmap; callers therefore
// paint a background first.
QImage NewImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

// Paints the whole window frame: body, rim, screen opening, brand and, if asked, the resting
// buttons at their layout positions.
QImage Frame(const Palette& pal, bool withButtons)
{
    // PressedSheet and HoverFace pass the same 528 by 424 to LayoutFrameButtons. The three must
    // agree, or the pressed and hover faces would no longer match the size of the buttons painted
    // here.
    const int w = 528, h = 424;
    QImage img = NewImage(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, pal.bodyTop);
    body.setColorAt(0.08, pal.bodyTop.darker(115));
    body.setColorAt(0.92, pal.bodyBottom.lighter(115));
    body.setColorAt(1, pal.bodyBottom);
    p.fillRect(img.rect(), body);
    // A thin highlight along the outer edge gives the set its rim.
    p.setPen(QPen(pal.edgeLight, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    // The screen opening: the video covers (22, 31) to (506, 393).
    QRectF screen(20, 29, w - 40, h - 59);
    p.setPen(QPen(pal.bezel.lighter(160), 1));
    p.setBrush(pal.bezel);
    // The opening runs from (20, 29) to (508, 394), so around the video a bezel of two pixels
    // shows on the left, top and right, and one pixel at the bottom.
    p.drawRoundedRect(screen, 4, 4);
    // Brand mark and a status lamp in the top bar.
    QFont font("DejaVu Sans");
    // A size in pixels rather than points keeps the lettering independent of the screen resolution
    // of the machine that paints it. If the font is not installed, Qt substitutes another and the
    // lettering changes.
    font.setPixelSize(13);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(font);
    p.setPen(pal.icon);
    p.drawText(QRectF(24, 6, 200, 20), Qt::AlignVCenter | Qt::AlignLeft, "QuilTV");
    p.setPen(Qt::NoPen);
    p.setBrush(pal.accent);
    p.drawEllipse(QPointF(w / 2.0, 15), 2.5, 2.5);
    if (withButtons) {
        auto buttons = LayoutFrameButtons(w, h);
        // Button ids start at 1 and kFrameButtons is itself a valid id; the layout is indexed by
        // id, not by a count from zero.
        for (int id = 1; id <= kFrameButtons; ++id) DrawFace(p, id, ToRectF(buttons[id]), FaceState::Normal, pal);
    }
    return img;
}

// Collects the pressed looks of all frame buttons in one sheet. Only the position of a face comes
// from FrameButtonFaceOf; its size comes from the frame layout, so it equals that of the resting
// button.
QImage PressedSheet(const Palette& pal)
{
    QImage img = NewImage(280, 240);
    QPainter p(&img);
    p.fillRect(img.rect(), pal.bodyBottom);
    auto buttons = LayoutFrameButtons(528, 424);
    for (int id = 1; id <= kFrameButtons; ++id) {
        // A face placed beyond the 280 by 240 sheet would be clipped without an error, so the
        // sheet has to grow along with the positions.
        const FrameButtonFace& face = FrameButtonFaceOf(id);
        const RECT& r = buttons[id];
        DrawFace(p, id, QRectF(face.pressedX, face.pressedY, r.right - r.left, r.bottom - r.top), FaceState::Pressed,
                 pal);
    }
    return img;
}

// Paints one hover look into a bitmap of exactly the button's size. The id indexes the layout
// directly, so it must be a valid button id.
QImage HoverFace(int button, const Palette& pal)
{
    auto buttons = LayoutFrameButtons(528, 424);
    const RECT& r = buttons[button];
    QImage img = NewImage(r.right - r.left, r.bottom - r.top);
    QPainter p(&img);
    p.fillRect(img.rect(), pal.bodyBottom);
    DrawFace(p, button, QRectF(0, 0, img.width(), img.height()), FaceState::Hover, pal);
    return img;
}

QImage MuteLamp(const Palette& pal)
{
    QImage img = NewImage(28, 21);
    QPainter p(&img);
    p.fillRect(img.rect(), pal.bodyBottom);
    p.setRenderHint(QPainter::Antialiasing);
    // The lamp covers (2, 2) to (27, 19) of the 28 by 21 bitmap, which leaves one column on the
    // right and two pixels on the other sides in the body colour.
    QRectF r(2, 2, 25, 17);
    p.setPen(QPen(QColor(0xff, 0x8a, 0x80), 1));
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    DrawIcon(p, BTN_MUTE, r, Qt::white);
    return img;
}

// ---- control panels ---------------------------------------------------------

// A face's symbol: what the button does, readable at 12 pixels.
void DrawPanelSymbol(QPainter& p, const PanelButtonLayout& b, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are measured in s around the centre, while the lettered symbols are sized from the
    // height of r.
    const double s = std::min(r.width(), r.height()) * 0.32;
    const QPointF c = r.center();
    // Small symbols get a thinner pen so that their strokes do not run together: a face 17 high
    // has s = 5.44 and the 1.6 pen, one 12 high has s = 3.84 and the 1.2 pen.
    p.setPen(QPen(color, s > 5 ? 1.6 : 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    auto text = [&](const QString& t, double size, bool bold = true) {
        QFont font("DejaVu Sans");
        // The size is cut to whole pixels but never goes below 7. On a face 17 high, "TV" gets
        // 10.54, cut to 10, while "SCAN" would get 5.1 and is raised to 7.
        font.setPixelSize(std::max(7, static_cast<int>(size)));
        font.setBold(bold);
        p.setFont(font);
        p.drawText(r, Qt::AlignCenter, t);
    };
    auto speaker = [&](double dx) {
        QPainterPath path;
        QPointF o = c + QPointF(dx, 0);
        path.moveTo(o + QPointF(-s * 0.9, -s * 0.35));
        path.lineTo(o + QPointF(-s * 0.45, -s * 0.35));
        path.lineTo(o + QPointF(0, -s * 0.85));
        path.lineTo(o + QPointF(0, s * 0.85));
        path.lineTo(o + QPointF(-s * 0.45, s * 0.35));
        path.lineTo(o + QPointF(-s * 0.9, s * 0.35));
        path.closeSubpath();
        p.save();
        p.setBrush(color);
        p.drawPath(path);
        p.restore();
    };
    // As in DrawIcon, a dir of -1 points up and 1 points down; dy moves the whole triangle
    // vertically.
    auto triangle = [&](double dir, double dy) {
        QPolygonF tri{c + QPointF(-s, dy - dir * s * 0.5), c + QPointF(s, dy - dir * s * 0.5),
                      c + QPointF(0, dy + dir * s * 0.7)};
        p.save();
        p.setBrush(color);
        p.drawPolygon(tri);
        p.restore();
    };
    switch (b.symbol) {
    case PanelSymbol::Power: {
        QRectF ring(c.x() - s, c.y() - s, 2 * s, 2 * s);
        p.drawArc(ring, 120 * 16, 300 * 16);
        p.drawLine(c + QPointF(0, -s * 1.2), c + QPointF(0, -s * 0.1));
        break;
    }
    case PanelSymbol::WindowSize:
        p.drawRect(QRectF(c.x() - s * 1.2, c.y() - s * 0.9, s * 2.4, s * 1.8));
        // The small window shares the lower left corner of the large one: both begin at -1.2 s and
        // end at +0.9 s.
        p.drawRect(QRectF(c.x() - s * 1.2, c.y() + s * 0.1, s * 1.1, s * 0.8));
        p.drawLine(c + QPointF(0, -s * 0.1), c + QPointF(s * 0.9, -s * 0.7));
        break;
    case PanelSymbol::ModeTv: text("TV", r.height() * 0.62); break;
    case PanelSymbol::ModeFm: text("FM", r.height() * 0.62); break;
    case PanelSymbol::ModeCd: text("CD", r.height() * 0.62); break;
    case PanelSymbol::ModeVcr: text("VCR", r.height() * 0.62); break;
    case PanelSymbol::Minimize:
        // Measured from the edges of the face rather than in s, so the bar spans the button's
        // width however wide it is.
        p.drawLine(QPointF(r.left() + 3, r.bottom() - 3), QPointF(r.right() - 3, r.bottom() - 3));
        break;
    case PanelSymbol::About: text("i", r.height() * 0.85); break;
    case PanelSymbol::Help: text("?", r.height() * 0.85); break;
    case PanelSymbol::Mute:
        speaker(-s * 0.6);
        p.drawLine(c + QPointF(s * 0.3, -s * 0.4), c + QPointF(s * 1.0, s * 0.4));
        p.drawLine(c + QPointF(s * 0.3, s * 0.4), c + QPointF(s * 1.0, -s * 0.4));
        break;
    case PanelSymbol::VolumeDown:
    case PanelSymbol::VolumeUp:
        speaker(-s * 0.4);
        p.drawLine(c + QPointF(s * 0.4, 0), c + QPointF(s * 1.2, 0));
        if (b.symbol == PanelSymbol::VolumeUp)
            p.drawLine(c + QPointF(s * 0.8, -s * 0.4), c + QPointF(s * 0.8, s * 0.4));
        break;
    case PanelSymbol::VideoConfig:
        // Three sliders.
        for (int i = -1; i <= 1; ++i) {
            // The rows lie at -0.7 s, 0 and +0.7 s, and the knobs move right by 0.5 s from row to
            // row, so they form a diagonal.
            const double y = c.y() + i * s * 0.7;
            p.drawLine(QPointF(c.x() - s, y), QPointF(c.x() + s, y));
            p.save();
            p.setBrush(color);
            p.drawEllipse(QPointF(c.x() + i * s * 0.5, y), s * 0.25, s * 0.25);
            p.restore();
        }
        break;
    case PanelSymbol::AudioConfig: {
        // A note.
        p.save();
        p.setBrush(color);
        // The head is centred at -0.4 s with a radius of 0.4 s, so its right edge just meets the
        // stem at x = 0.
        p.drawEllipse(QPointF(c.x() - s * 0.4, c.y() + s * 0.6), s * 0.4, s * 0.3);
        p.restore();
        p.drawLine(c + QPointF(0, s * 0.6), c + QPointF(0, -s));
        p.drawLine(c + QPointF(0, -s), c + QPointF(s * 0.7, -s * 0.6));
        break;
    }
    case PanelSymbol::FullScreen: {
        const double k = s * 0.5;
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                // sx and sy point outwards to a corner, and subtracting them draws the two strokes
                // back towards the middle. The lower right corner (s, s) gets strokes to (0.5 s,
                // s) and (s, 0.5 s).
                QPointF corner = c + QPointF(sx * s, sy * s);
                p.drawLine(corner, corner - QPointF(sx * k, 0));
                p.drawLine(corner, corner - QPointF(0, sy * k));
            }
        break;
    }
    case PanelSymbol::Preview16:
        // Squares of 0.4 s at a spacing of 0.52 s leave gaps of 0.12 s. Four of them reach from -s
        // to 3 * 0.52 - 1 + 0.4 = 0.96 s, so the grid is almost centred.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                p.fillRect(QRectF(c.x() - s + i * s * 0.52, c.y() - s + j * s * 0.52, s * 0.4, s * 0.4), color);
        break;
    case PanelSymbol::ChannelLoop: {
        QRectF ring(c.x() - s, c.y() - s, 2 * s, 2 * s);
        // The arc starts at 60 degrees and sweeps 280 to end at 340. The arrow head sits on its
        // start, since cos 60 = 0.5 and sin 60 = 0.87 give the tip below; its y is negative
        // because y grows downwards.
        p.drawArc(ring, 60 * 16, 280 * 16);
        QPointF tip = c + QPointF(s * 0.5, -s * 0.87);
        p.drawLine(tip, tip + QPointF(-s * 0.5, -s * 0.3));
        p.drawLine(tip, tip + QPointF(-s * 0.3, s * 0.5));
        break;
    }
    case PanelSymbol::ExternalSource: text("AV", r.height() * 0.42); break;
    case PanelSymbol::SvideoSource: text("S-V", r.height() * 0.38); break;
    case PanelSymbol::TvSource:
        // An aerial over a small set.
        p.drawRect(QRectF(c.x() - s, c.y() - s * 0.2, s * 2, s * 1.2));
        p.drawLine(c + QPointF(0, -s * 0.2), c + QPointF(-s * 0.6, -s * 1.1));
        p.drawLine(c + QPointF(0, -s * 0.2), c + QPointF(s * 0.6, -s * 1.1));
        break;
    case PanelSymbol::Snapshot:
        p.drawRoundedRect(QRectF(c.x() - s * 1.1, c.y() - s * 0.6, s * 2.2, s * 1.5), 1.5, 1.5);
        p.drawEllipse(c + QPointF(0, s * 0.15), s * 0.45, s * 0.45);
        p.drawLine(c + QPointF(-s * 0.4, -s * 0.6), c + QPointF(-s * 0.2, -s * 0.9));
        p.drawLine(c + QPointF(-s * 0.2, -s * 0.9), c + QPointF(s * 0.2, -s * 0.9));
        p.drawLine(c + QPointF(s * 0.2, -s * 0.9), c + QPointF(s * 0.4, -s * 0.6));
        break;
    case PanelSymbol::AlwaysOnTop:
        // Two stacked windows, the front one on top.
        p.drawRect(QRectF(c.x() - s, c.y() - s * 0.2, s * 1.3, s * 1.1));
        p.fillRect(QRectF(c.x() - s * 0.3, c.y() - s, s * 1.3, s * 1.1), color);
        break;
    case PanelSymbol::NumberPad:
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                p.save();
                p.setBrush(color);
                p.drawEllipse(c + QPointF(i * s * 0.75, j * s * 0.75), s * 0.2, s * 0.2);
                p.restore();
            }
        break;
    case PanelSymbol::ChannelUp: triangle(-1, 0); break;
    case PanelSymbol::ChannelDown: triangle(1, 0); break;
    // The only symbol that reads a field other than the symbol itself, so callers that draw
    // another one may leave the rest of the layout entry empty.
    case PanelSymbol::Digit: text(QString::number(b.digit), r.height() * 0.6); break;
    case PanelSymbol::Pause:
        p.fillRect(QRectF(c.x() - s * 0.7, c.y() - s * 0.8, s * 0.45, s * 1.6), color);
        p.fillRect(QRectF(c.x() + s * 0.25, c.y() - s * 0.8, s * 0.45, s * 1.6), color);
        break;
    case PanelSymbol::DisplayStyle:
        p.drawRect(QRectF(c.x() - s * 1.1, c.y() - s * 0.9, s * 2.2, s * 1.8));
        p.fillRect(QRectF(c.x() - s * 0.6, c.y() - s * 0.45, s * 1.2, s * 0.9), color);
        break;
    case PanelSymbol::HidePanel:
        p.drawLine(c + QPointF(-s, -s * 0.3), c + QPointF(0, s * 0.5));
        p.drawLine(c + QPointF(0, s * 0.5), c + QPointF(s, -s * 0.3));
        break;
    case PanelSymbol::FmConfig: text("SET", r.height() * 0.38); break;
    case PanelSymbol::FmAutoScan: text("SCAN", r.height() * 0.3); break;
    case PanelSymbol::FmByFrequency: text("MHz", r.height() * 0.36); break;
    case PanelSymbol::FmMemory: text("MEM", r.height() * 0.36); break;
    case PanelSymbol::FmByPreset: text("CH", r.height() * 0.42); break;
    case PanelSymbol::FmSeekDown:
    case PanelSymbol::FmSeekUp: {
        // Two arrow heads pointing the way the seek goes.
        const double dir = b.symbol == PanelSymbol::FmSeekUp ? 1 : -1;
        p.save();
        p.setBrush(color);
        for (double dx : {-s * 0.5, s * 0.5}) {
            // Each head is s wide and centred at -0.5 s or +0.5 s, so the two meet in the middle.
            // dir swaps base and tip: to the right, the first runs from its base at -s to its tip
            // at 0.
            QPolygonF tri{c + QPointF(dx - dir * s * 0.5, -s * 0.7), c + QPointF(dx - dir * s * 0.5, s * 0.7),
                          c + QPointF(dx + dir * s * 0.5, 0)};
            p.drawPolygon(tri);
        }
        p.restore();
        break;
    }
    case PanelSymbol::Play: {
        QPolygonF tri{c + QPointF(-s * 0.7, -s), c + QPointF(-s * 0.7, s), c + QPointF(s, 0)};
        p.save();
        p.setBrush(color);
        p.drawPolygon(tri);
        p.restore();
        break;
    }
    case PanelSymbol::Record:
        p.save();
        p.setPen(Qt::NoPen);
        // The record dot stays red whatever colour the caller passes; the inner save and restore
        // keep the red brush and the missing pen from reaching later drawing.
        p.setBrush(QColor(0xd8, 0x30, 0x30));
        p.drawEllipse(c, s * 0.9, s * 0.9);
        p.restore();
        break;
    case PanelSymbol::RecordPause:
        // The same two bars as Pause, so both buttons look alike unless they are changed
        // separately.
        p.fillRect(QRectF(c.x() - s * 0.7, c.y() - s * 0.8, s * 0.45, s * 1.6), color);
        p.fillRect(QRectF(c.x() + s * 0.25, c.y() - s * 0.8, s * 0.45, s * 1.6), color);
        break;
    case PanelSymbol::Stop: p.fillRect(QRectF(c.x() - s * 0.75, c.y() - s * 0.75, s * 1.5, s * 1.5), color); break;
    case PanelSymbol::None: break;
    }
    p.restore();
}

// The panel counterpart of DrawFace. The symbol comes from the layout entry, but the place comes
// only from r, so the caller must already have turned the layout rectangle into bitmap
// coordinates.
void DrawPanelFace(QPainter& p, const PanelButtonLayout& b, const QRectF& r, FaceState state, const Palette& pal)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor base = state == FaceState::Hover ? pal.faceHover : state == FaceState::Pressed ? pal.facePressed : pal.face;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, state == FaceState::Pressed ? base.darker(120) : base.lighter(125));
    g.setColorAt(1, state == FaceState::Pressed ? base.lighter(110) : base.darker(115));
    p.setPen(QPen(state == FaceState::Normal ? pal.edgeLight : pal.accent, 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    DrawPanelSymbol(p, b, state == FaceState::Pressed ? r.translated(0.5, 1) : r, pal.icon);
    p.restore();
}

// The common background of the panel bitmaps. The gradient runs over the full height given, so a
// 20 pixel row passes through the same colours as a tall half, only faster.
QImage PanelBody(int w, int h, const Palette& pal)
{
    QImage img = NewImage(w, h);
    QPainter p(&img);
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, pal.bodyTop);
    body.setColorAt(1, pal.bodyBottom);
    p.fillRect(img.rect(), body);
    return img;
}

// Turns a button's layout rectangle into bitmap coordinates by subtracting the panel point that
// the bitmap's corner stands for. With an origin of (14, 65), a face at (60, 66) lands at (46, 1).
// Normal and Hover share the hover rectangle, so those two looks coincide; Pressed has its own
// rectangle and vertical shift.
QRectF FaceIn(const PanelButtonLayout& b, FaceState state, QPoint origin, int screenWidth = 0)
{
    RECT r = ResolvePanelRect(state == FaceState::Pressed ? b.pressed : b.hover, screenWidth);
    const int dy = state == FaceState::Pressed ? b.pressedDy : 0;
    return QRectF(r.left - origin.x(), r.top + dy - origin.y(), r.right - r.left, r.bottom - r.top);
}

// Paints every button of a zone of the given classes into one bitmap.
QImage ZoneBitmap(QImage img, std::initializer_list<PanelClass> classes, FaceZone zone, FaceState state, QPoint origin,
                  const Palette& pal, int screenWidth = 0)
{
    // The image arrives by value with its background already painted, and this painter draws on
    // that copy.
    QPainter p(&img);
    // Classes are painted in list order, so where two of them place a button on the same spot, the
    // later one stays visible.
    for (PanelClass c : classes)
        for (const auto& b : PanelLayoutOf(c).buttons)
            if (b.zone == zone) DrawPanelFace(p, b, FaceIn(b, state, origin, screenWidth), state, pal);
    return img;
}

// Paints the left half shared by several panels: background, display box and resting TV button
// first, then the zone's buttons in the requested state over them.
QImage LeftHalf(FaceState state, const Palette& pal)
{
    QImage img = PanelBody(kPanelLeftWidth, kPanelHalfHeight, pal);
    {
        // The inner scope ends this painter before the image goes to ZoneBitmap, which opens a
        // painter of its own.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The display the text lines are written on.
        p.setPen(QPen(pal.edgeLight, 1));
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(18.5, 10.5, 178, 51), 4, 4);
        // The TV mode button's resting look (the lit one is drawn over it).
        const auto& tv = PanelLayoutOf(PanelClass::TvBar).buttons[2];
        // The button is taken by its position in the TvBar list, so reordering that list would put
        // another symbol here. It is drawn at rest in the pressed and hover bitmaps too.
        DrawPanelFace(p, tv, QRectF(13, 65, 43, 17), FaceState::Normal, pal);
        p.setPen(pal.edgeLight);
        p.drawLine(QPointF(195, 6), QPointF(195, 88));
    }
    // The FM and recording panels add the TV mode button's looks.
    return ZoneBitmap(img, {PanelClass::TvBar, PanelClass::NoFmTvBar, PanelClass::FmBar, PanelClass::VcrTvBar},
                      FaceZone::Left, state, {0, 0}, pal);
}

// Paints the part of a panel to the right of the shared left half. The origin moves by
// kPanelLeftWidth, so a button 20 pixels past the seam lands at x = 20.
QImage RightHalf(PanelClass c, FaceState state, const Palette& pal)
{
    const int w = PanelLayoutOf(c).width - kPanelLeftWidth;
    QImage img = PanelBody(w, kPanelHalfHeight, pal);
    // The other classes painted here get no box, only the plain body under their buttons.
    if (c == PanelClass::TvBar || c == PanelClass::VcrTvBar) {
        QPainter p(&img);
        p.setPen(QPen(pal.edgeLight, 1));
        p.setBrush(Qt::black);
        // The channel name line; the recording panel is narrower, and its
        // line ends a margin before the panel's right edge.
        const qreal boxWidth = std::min<qreal>(190, w - 12.5 - 6);
        // The box is 190 wide if w allows it, and otherwise w - 18.5. A width of 220 keeps 190; a
        // width of 200 gives 181.5, so the box ends at 194, six pixels before the edge.
        p.drawRoundedRect(QRectF(12.5, 10.5, boxWidth, 24), 4, 4);
    }
    return ZoneBitmap(img, {c}, FaceZone::Right, state, {kPanelLeftWidth, 0}, pal);
}

// The pad lies below the panel in layout coordinates, so the origin moves down by kPanelHeight: a
// button 4 pixels under the panel lands at y = 4.
QImage PadStrip(PanelClass c, FaceState state, const Palette& pal)
{
    QImage img = PanelBody(480, 38, pal);
    return ZoneBitmap(img, {c}, FaceZone::Pad, state, {0, kPanelHeight}, pal);
}

QImage ModeRow(FaceState state, const Palette& pal)
{
    // The bitmap stands for the panel area that starts at (14, 65), and every face below is
    // shifted by that same origin. If only one of them changed, the resting buttons and the zone's
    // buttons would drift apart.
    QImage img = PanelBody(176, 20, pal);
    {
        // The row's resting VCR button, whose looks come from the left half.
        QPainter p(&img);
        // Found by symbol and without regard to the zone, because ZoneBitmap paints only buttons
        // of the ModeRow zone. Both resting buttons are drawn in Normal state whatever look the
        // bitmap is for.
        for (const auto& b : PanelLayoutOf(PanelClass::NoFmTvBar).buttons)
            if (b.symbol == PanelSymbol::ModeVcr)
                DrawPanelFace(p, b, FaceIn(b, FaceState::Normal, {14, 65}), FaceState::Normal, pal);
        // ... and the TV button, which the recording panels do not light.
        for (const auto& b : PanelLayoutOf(PanelClass::NoFmVcrTvBar).buttons)
            if (b.symbol == PanelSymbol::ModeTv)
                DrawPanelFace(p, b, FaceIn(b, FaceState::Normal, {14, 65}), FaceState::Normal, pal);
    }
    return ZoneBitmap(img, {PanelClass::NoFmTvBar}, FaceZone::ModeRow, state, {14, 65}, pal);
}

// The mode button of the panel's own mode, lit (TV, FM or VCR).
QImage LitModeButton(const Palette& pal, PanelSymbol mode)
{
    QImage img = PanelBody(44, 19, pal);
    QPainter p(&img);
    // Works on a copy, so the accent face does not leak into bitmaps painted later from pal. The
    // button is drawn in Normal state because that is the state that uses the face colour.
    Palette lit = pal;
    lit.face = pal.accent;
    PanelButtonLayout b{};
    b.symbol = mode;
    // The face has the 43 by 17 size of the resting TV button in LeftHalf, so the lit one can
    // cover it; the 44 by 19 bitmap leaves a column on the right and two rows at the bottom.
    DrawPanelFace(p, b, QRectF(0, 0, 43, 17), FaceState::Normal, lit);
    return img;
}

// Paints an indicator as a filled plate with a white symbol. The outline is a lighter tone of the
// fill, so one colour is enough to describe a lamp.
QImage Lamp(int w, int h, const Palette& pal, PanelSymbol symbol, QColor fill)
{
    QImage img = PanelBody(w, h, pal);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.lighter(150), 1));
    p.setBrush(fill);
    // Leaves half a pixel on each side for the outline. A lamp 16 high gives the symbol 15 pixels,
    // so s = 4.8 and the thin pen; one 22 high gives 21, so s = 6.72 and the thick pen.
    QRectF r(0.5, 0.5, w - 1, h - 1);
    p.drawRoundedRect(r, 3, 3);
    PanelButtonLayout b{};
    b.symbol = symbol;
    DrawPanelSymbol(p, b, r, Qt::white);
    return img;
}

// The bitmap's own width is passed on as the screen width, so buttons measured from the right edge
// keep their distance from it. A button starting 40 pixels before the edge lands at 600 in a
// bitmap 640 wide and at 377 in one 417 wide.
QImage StripBitmap(int width, FaceState state, const Palette& pal)
{
    QImage img = PanelBody(width, 34, pal);
    {
        QPainter p(&img);
        p.setPen(pal.edgeLight);
        // No lettering: the strip's columns 10 to 220 are stretched across the screen.
        p.drawLine(0, 0, width, 0);
    }
    // Buttons sit at x = width - (W - x): the bitmap's right edge is the screen's.
    return ZoneBitmap(img, {PanelClass::FullScreenBar}, FaceZone::Strip, state, {0, 0}, pal, width);
}

// Fills the map with the control panel bitmaps, keyed by resource id. An id assigned twice would
// keep only the later image.
void PaintPanels(std::map<int, QImage>& images, const Palette& pal)
{
    using namespace panelbmp;
    // The order of the ids in each row must match the assignments in the loop below; two ids
    // swapped in a row would save each picture under the other's name.
    const std::pair<FaceState, std::array<int, 7>> looks[] = {
        {FaceState::Normal, {LeftNormal, TvRightNormal, VideoRightNormal, PadNormal, ModeRowNormal, StripNormal, 0}},
        {FaceState::Pressed,
         {LeftPressed, TvRightPressed, VideoRightPressed, PadPressed, ModeRowPressed, StripPressed, 0}},
        {FaceState::Hover, {LeftHover, TvRightHover, VideoRightHover, PadHover, ModeRowHover, StripHover, 0}},
    };
    for (const auto& [state, ids] : looks) {
        images[ids[0]] = LeftHalf(state, pal);
        images[ids[1]] = RightHalf(PanelClass::TvBar, state, pal);
        images[ids[2]] = RightHalf(PanelClass::TvSeBar, state, pal);
        images[ids[3]] = PadStrip(PanelClass::TvBar, state, pal);
        images[ids[4]] = ModeRow(state, pal);
        images[ids[5]] = StripBitmap(state == FaceState::Pressed ? 417 : 640, state, pal);
    }
    // The recording panels have right halves and pads of their own. Their left buttons are already
    // in the shared left half, where LeftHalf includes VcrTvBar.
    const std::pair<FaceState, std::array<int, 3>> recordingLooks[] = {
        {FaceState::Normal, {VcrTvRightNormal, VcrVideoRightNormal, VcrPadNormal}},
        {FaceState::Pressed, {VcrTvRightPressed, VcrVideoRightPressed, VcrPadPressed}},
        {FaceState::Hover, {VcrTvRightHover, VcrVideoRightHover, VcrPadHover}},
    };
    for (const auto& [state, ids] : recordingLooks) {
        images[ids[0]] = RightHalf(PanelClass::VcrTvBar, state, pal);
        images[ids[1]] = RightHalf(PanelClass::VcrSeBar, state, pal);
        images[ids[2]] = PadStrip(PanelClass::VcrTvBar, state, pal);
    }
    images[panelbmp::LitTv] = LitModeButton(pal, PanelSymbol::ModeTv);
    images[panelbmp::LitVcr] = LitModeButton(pal, PanelSymbol::ModeVcr);
    images[panelbmp::LitFm] = LitModeButton(pal, PanelSymbol::ModeFm);
    // The FM panel needs only right halves here, since its left buttons are painted by LeftHalf as
    // well.
    images[FmRightNormal] = RightHalf(PanelClass::FmBar, FaceState::Normal, pal);
    images[FmRightPressed] = RightHalf(PanelClass::FmBar, FaceState::Pressed, pal);
    images[FmRightHover] = RightHalf(PanelClass::FmBar, FaceState::Hover, pal);
    // The qualifier is needed because the painter function above is also called MuteLamp, and the
    // plain name would not mean this id.
    images[panelbmp::MuteLamp] = Lamp(50, 16, pal, PanelSymbol::Mute, QColor(0xc6, 0x28, 0x28));
    images[StripMute] = Lamp(29, 22, pal, PanelSymbol::Mute, QColor(0xc6, 0x28, 0x28));
    images[TopMostMark] = Lamp(24, 23, pal, PanelSymbol::AlwaysOnTop, pal.accent.darker(130));
}

// The program icon: a small TV set.
QImage ProgramIcon(const Palette& pal)
{
    // Unlike the skin bitmaps the icon has an alpha channel, so the area around the set stays
    // transparent; it has to be cleared first because new pixels are undefined.
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 8, 0, 56);
    body.setColorAt(0, pal.bodyTop.lighter(130));
    body.setColorAt(1, pal.bodyBottom);
    p.setPen(QPen(pal.edgeLight, 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 10, 56, 42), 7, 7);
    QLinearGradient screen(0, 16, 0, 46);
    screen.setColorAt(0, pal.accent);
    screen.setColorAt(1, pal.facePressed);
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRoundedRect(QRectF(10, 16, 44, 30), 4, 4);
    p.setPen(QPen(pal.icon, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Both aerial rods end at (32, 10), the middle of the body's top edge; the feet further down
    // start at its bottom edge, y = 52.
    p.drawLine(QPointF(24, 4), QPointF(32, 10));
    p.drawLine(QPointF(40, 4), QPointF(32, 10));
    p.drawLine(QPointF(18, 56), QPointF(22, 52));
    p.drawLine(QPointF(46, 56), QPointF(42, 52));
    return img;
}

}  // namespace

// Checks the arguments, paints every bitmap in memory and only then writes the files and the list.
// The exit code is 2 for a missing folder argument and 1 when the folder or a file cannot be
// written.
int main(int argc, char** argv)
{
    const quil::CommandLine usage{"skingen",
                                  "skingen <output folder> [--variant=default|test]",
                                  "Paints the default skin bitmaps into the output folder.",
                                  {"--variant=default", "--variant=test"},
                                  {},
                                  1,
                                  1,
                                  true};
    // A returned value is the exit code to end with, so the program can stop here before Qt
    // starts.
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    // Drawing text needs the application object for its fonts, so it must exist before the first
    // image is painted.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: skingen <output folder> [--variant=default|test]\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parent folders and succeeds if the folder is already there, so
    // the tool can be run again over old output.
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    // The variant is read only from the argument after the folder. Without one, or with
    // --variant=default, the full skin is painted.
    bool test = argc > 2 && QString::fromLocal8Bit(argv[2]) == "--variant=test";

    Palette pal;
    // The map keeps the images sorted by id, so the list comes out in the same order on every run.
    std::map<int, QImage> images;
    if (test) {
        // Only the two body colours change; faces, icons and accent keep their defaults.
        pal.bodyTop = QColor(0x8a, 0x1c, 0x1c);
        pal.bodyBottom = QColor(0x4a, 0x0c, 0x0c);
        images[IDB_FRAME] = Frame(pal, true);
        images[IDB_MUTE_LAMP] = MuteLamp(pal);
        // With this the variant holds three bitmaps: the frame, the mute lamp and the left panel
        // half at rest.
        images[panelbmp::LeftNormal] = LeftHalf(FaceState::Normal, pal);
    } else {
        images[IDB_FRAME] = Frame(pal, true);
        images[IDB_FRAME_PRESSED] = PressedSheet(pal);
        // Ids 139 to 145 are the hover looks of seven frame buttons. Minimize, full screen and
        // close have an icon in DrawIcon but get no hover bitmap here.
        images[139] = HoverFace(BTN_CHANNEL_DOWN, pal);
        images[140] = HoverFace(BTN_CHANNEL_UP, pal);
        images[141] = HoverFace(BTN_MUTE, pal);
        images[142] = HoverFace(BTN_PANEL, pal);
        images[143] = HoverFace(BTN_POWER, pal);
        images[144] = HoverFace(BTN_VOLUME_DOWN, pal);
        images[145] = HoverFace(BTN_VOLUME_UP, pal);
        images[IDB_MUTE_LAMP] = MuteLamp(pal);
        images[102] = ProgramIcon(pal);
        PaintPanels(images, pal);
    }

    QFile qrc(out.filePath("skin.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream list(&qrc);
    list << "<RCC>\n  <qresource prefix=\"/\">\n";
    for (const auto& [id, image] : images) {
        QString name = QString::number(id) + ".png";
        // An image enters the list only after it was saved, and the first failure ends the run
        // with an error code so that a build does not go on with an incomplete skin.
        if (!image.save(out.filePath(name), "PNG")) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(out.filePath(name)));
            return 1;
        }
        // The name is relative to the folder of skin.qrc, where the bitmap lies too. With the
        // prefix "/", id 103 is reached at run time as ":/103.png".
        list << "    <file>" << name << "</file>\n";
    }
    // The text may still be buffered at this point; the stream writes it out when it is destroyed,
    // which happens before the file closes because it was declared after the file.
    list << "  </qresource>\n</RCC>\n";
    return 0;
}
