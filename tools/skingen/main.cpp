// skingen: paints the default skin bitmaps, named by their resource id
// ("103.png"), plus a skin.qrc listing them.
//
//   skingen <output folder> [--variant=default|test]
//
// The "test" variant is a deliberately incomplete, differently coloured skin
// (frame and mute lamp only) that the skin-loading tests use.
#include "tv/mainwnd/viewlogic.h"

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
#include <functional>
#include <map>

namespace {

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

enum class FaceState { Normal, Hover, Pressed };

QRectF ToRectF(const RECT& r) { return QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void DrawIcon(QPainter& p, int button, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const double s = std::min(r.width(), r.height()) * 0.32;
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
        p.drawArc(ring, 120 * 16, 300 * 16);
        p.drawLine(c + QPointF(0, -s * 1.2), c + QPointF(0, -s * 0.1));
        break;
    }
    case BTN_CHANNEL_UP:
    case BTN_CHANNEL_DOWN: {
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
            double x = box.left() + box.width() * (0.25 + 0.25 * i);
            p.drawLine(QPointF(x, box.top() + 2.5), QPointF(x, box.bottom() - 2.5));
        }
        break;
    }
    case BTN_MINIMIZE:
        p.drawLine(c + QPointF(-s * 1.1, s * 0.8), c + QPointF(s * 1.1, s * 0.8));
        break;
    case BTN_FULLSCREEN:
        p.drawRect(QRectF(c.x() - s * 1.1, c.y() - s * 0.9, s * 2.2, s * 1.8));
        break;
    case BTN_CLOSE:
        p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
        p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
        break;
    default:
        break;
    }
    p.restore();
}

void DrawFace(QPainter& p, int button, const QRectF& r, FaceState state, const Palette& pal)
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
    QRectF iconRect = state == FaceState::Pressed ? r.translated(0.5, 1) : r;
    DrawIcon(p, button, iconRect, pal.icon);
    p.restore();
}

QImage NewImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    return img;
}

QImage Frame(const Palette& pal, bool withButtons)
{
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
    p.drawRoundedRect(screen, 4, 4);
    // Brand mark and a status lamp in the top bar.
    QFont font("DejaVu Sans");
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
        for (int id = 1; id <= kFrameButtons; ++id) DrawFace(p, id, ToRectF(buttons[id]), FaceState::Normal, pal);
    }
    return img;
}

QImage PressedSheet(const Palette& pal)
{
    QImage img = NewImage(280, 240);
    QPainter p(&img);
    p.fillRect(img.rect(), pal.bodyBottom);
    auto buttons = LayoutFrameButtons(528, 424);
    for (int id = 1; id <= kFrameButtons; ++id) {
        const FrameButtonFace& face = FrameButtonFaceOf(id);
        const RECT& r = buttons[id];
        DrawFace(p, id, QRectF(face.pressedX, face.pressedY, r.right - r.left, r.bottom - r.top), FaceState::Pressed,
                 pal);
    }
    return img;
}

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
    QRectF r(2, 2, 25, 17);
    p.setPen(QPen(QColor(0xff, 0x8a, 0x80), 1));
    p.setBrush(QColor(0xc6, 0x28, 0x28));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    DrawIcon(p, BTN_MUTE, r, Qt::white);
    return img;
}

// The program icon: a small TV set.
QImage ProgramIcon(const Palette& pal)
{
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
    p.drawLine(QPointF(24, 4), QPointF(32, 10));
    p.drawLine(QPointF(40, 4), QPointF(32, 10));
    p.drawLine(QPointF(18, 56), QPointF(22, 52));
    p.drawLine(QPointF(46, 56), QPointF(42, 52));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    const quil::CommandLine usage{"skingen", "skingen <output folder> [--variant=default|test]",
                                  "Paints the default skin bitmaps into the output folder.",
                                  {"--variant=default", "--variant=test"}, {}, 1, 1, true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: skingen <output folder> [--variant=default|test]\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    bool test = argc > 2 && QString::fromLocal8Bit(argv[2]) == "--variant=test";

    Palette pal;
    std::map<int, QImage> images;
    if (test) {
        pal.bodyTop = QColor(0x8a, 0x1c, 0x1c);
        pal.bodyBottom = QColor(0x4a, 0x0c, 0x0c);
        images[IDB_FRAME] = Frame(pal, true);
        images[IDB_MUTE_LAMP] = MuteLamp(pal);
    } else {
        images[IDB_FRAME] = Frame(pal, true);
        images[IDB_FRAME_PRESSED] = PressedSheet(pal);
        images[139] = HoverFace(BTN_CHANNEL_DOWN, pal);
        images[140] = HoverFace(BTN_CHANNEL_UP, pal);
        images[141] = HoverFace(BTN_MUTE, pal);
        images[142] = HoverFace(BTN_PANEL, pal);
        images[143] = HoverFace(BTN_POWER, pal);
        images[144] = HoverFace(BTN_VOLUME_DOWN, pal);
        images[145] = HoverFace(BTN_VOLUME_UP, pal);
        images[IDB_MUTE_LAMP] = MuteLamp(pal);
        images[102] = ProgramIcon(pal);
    }

    QFile qrc(out.filePath("skin.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream list(&qrc);
    list << "<RCC>\n  <qresource prefix=\"/\">\n";
    for (const auto& [id, image] : images) {
        QString name = QString::number(id) + ".png";
        if (!image.save(out.filePath(name), "PNG")) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(out.filePath(name)));
            return 1;
        }
        list << "    <file>" << name << "</file>\n";
    }
    list << "  </qresource>\n</RCC>\n";
    return 0;
}
