#include "tv/panels/panelpaint.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QtMath>

namespace {

const QImage& Bitmap(const quil::SkinBitmaps& bitmaps, int id)
{
    static const QImage kNone;
    auto it = bitmaps.find(id);
    return it == bitmaps.end() ? kNone : it->second;
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void Copy(QPainter& p, const quil::SkinBitmaps& bitmaps, int id, int x, int y, int w, int h, int sx = 0, int sy = 0)
{
    const QImage& image = Bitmap(bitmaps, id);
    if (image.isNull()) return;
    p.drawImage(QPoint(x, y), image, QRect(sx, sy, w, h));
}

// Which bitmap holds a zone's pressed or hover look.
int LookBitmap(const PanelLayout& layout, FaceZone zone, bool pressed)
{
    switch (zone) {
    case FaceZone::Left: return pressed ? panelbmp::LeftPressed : panelbmp::LeftHover;
    case FaceZone::Right: return pressed ? layout.rightPressed : layout.rightHover;
    case FaceZone::Pad: return pressed ? layout.padPressed : layout.padHover;
    case FaceZone::ModeRow: return pressed ? panelbmp::ModeRowPressed : panelbmp::ModeRowHover;
    case FaceZone::Strip: return pressed ? panelbmp::StripPressed : panelbmp::StripHover;
    case FaceZone::None: break;
    }
    return 0;
}

void DrawLook(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps, int id, bool pressed)
{
    if (id == 0 || !panel.LookAllowed(id)) return;
    const PanelButtonLayout* b = panel.Button(id);
    const int width = panel.Width();
    const RECT face = ResolvePanelRect(pressed ? b->pressed : b->hover, width);
    const POINT src = FaceSource(b->zone, face, pressed, b->pressedDy, width);
    Copy(p, bitmaps, LookBitmap(panel.Layout(), b->zone, pressed), face.left, face.top, face.right - face.left,
         face.bottom - face.top, src.x, src.y);
}

void PaintStrip(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps)
{
    const int w = panel.Width();
    const QImage& strip = Bitmap(bitmaps, panelbmp::StripNormal);
    if (!strip.isNull()) {
        p.drawImage(QPoint(w - 420, 0), strip, QRect(220, 0, 420, kStripHeight));
        p.drawImage(QPoint(0, 0), strip, QRect(0, 0, 10, kStripHeight));
        p.drawImage(QRect(10, 0, w - 430, kStripHeight), strip, QRect(10, 0, 210, kStripHeight));
    }
    if (panel.Muted()) Copy(p, bitmaps, panelbmp::StripMute, w - 228, 6, 29, 22);
}

void PaintLive(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps)
{
    const PanelLayout& layout = panel.Layout();
    Copy(p, bitmaps, panelbmp::LeftNormal, 0, 0, kPanelLeftWidth, kPanelHeight);
    Copy(p, bitmaps, layout.rightNormal, kPanelLeftWidth, 0, layout.width - kPanelLeftWidth, kPanelHeight);
    if (layout.modeRow) Copy(p, bitmaps, panelbmp::ModeRowNormal, 14, 65, 176, 20);
    Copy(p, bitmaps, layout.litMode, layout.litModeAt.x, layout.litModeAt.y, 43, 17);
    if (panel.PadShown()) Copy(p, bitmaps, layout.padNormal, 0, kPanelHeight, 480, 38);
    if (panel.Muted()) Copy(p, bitmaps, panelbmp::MuteLamp, 200, 49, 50, 16);
    if (panel.TopMost() && layout.topMostMark.x >= 0)
        Copy(p, bitmaps, panelbmp::TopMostMark, layout.topMostMark.x, layout.topMostMark.y, 24, 23);
}

// Looking a font up costs more than the whole clock repaint, so it is made
// once; it goes with the application, as fonts may not outlive it.
QFont* s_textFont = nullptr;

const QFont& TextFont()
{
    if (!s_textFont) {
        s_textFont = new QFont(QStringLiteral("Arial"));
        s_textFont->setStyleHint(QFont::SansSerif);
        s_textFont->setPixelSize(12);
        s_textFont->setWeight(QFont::Weight(350));
        qAddPostRoutine([] {
            delete s_textFont;
            s_textFont = nullptr;
        });
    }
    return *s_textFont;
}

QFont* s_frequencyFont = nullptr;

const QFont& FrequencyFont()
{
    if (!s_frequencyFont) {
        s_frequencyFont = new QFont(TextFont());
        s_frequencyFont->setPixelSize(15);
        s_frequencyFont->setBold(true);
        qAddPostRoutine([] {
            delete s_frequencyFont;
            s_frequencyFont = nullptr;
        });
    }
    return *s_frequencyFont;
}

}  // namespace

void PaintPanelFace(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps)
{
    p.fillRect(QRect(0, 0, panel.Width(), panel.Height()), Qt::black);
    if (panel.Class() == PanelClass::FullScreenBar)
        PaintStrip(p, panel, bitmaps);
    else
        PaintLive(p, panel, bitmaps);
    DrawLook(p, panel, bitmaps, panel.HoverLookId(), false);
    DrawLook(p, panel, bitmaps, panel.PressedId(), true);
}

void PanelTextLayer::Paint(QPainter& p, const PanelLogic& panel, const std::vector<PanelLogic::TextField>& fields,
                           const QRegion& area)
{
    if (m_lines.size() < fields.size()) m_lines.resize(fields.size());
    p.setPen(QColor(0, 255, 0));
    const bool fm = panel.Class() == PanelClass::FmBar;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const PanelLogic::TextField& field = fields[i];
        if (field.text.empty()) continue;
        // The FM panel's first line is the frequency: the one thing a
        // listener reads from across the room.
        const QFont& font = fm && i == 0 ? FrequencyFont() : TextFont();
        Line& line = m_lines[i];
        if (!line.laidOut || line.text != field.text) {
            line.text = field.text;
            line.layout.setTextFormat(Qt::PlainText);
            line.layout.setPerformanceHint(QStaticText::AggressiveCaching);
            line.layout.setText(QString::fromStdString(field.text));
            line.layout.prepare(QTransform(), font);
            line.width = qCeil(line.layout.size().width());
            line.height = QFontMetrics(font).height();
            line.laidOut = true;
        }
        const QRect r = ToQRect(field.rect);
        // Opaque like the text of the set: black behind the glyphs only.
        const QRect box(r.left(), r.top(), line.width, line.height);
        if (!area.intersects(box)) continue;
        p.setFont(font);
        p.fillRect(box, Qt::black);
        p.drawStaticText(r.topLeft(), line.layout);
    }
}

void PaintPanel(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps)
{
    PaintPanelFace(p, panel, bitmaps);
    PanelTextLayer text;
    text.Paint(p, panel, panel.TextFields(), QRegion(0, 0, panel.Width(), panel.Height()));
}

QImage RenderPanel(const PanelLogic& panel, const quil::SkinBitmaps& bitmaps)
{
    QImage image(panel.Width(), panel.Height(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    PaintPanel(p, panel, bitmaps);
    return image;
}
