/*
 * Paints a control panel from the state its logic object holds, in two layers. The face comes
 * first: a black ground, pieces copied out of the skin bitmaps, lamps, then the hover and pressed
 * looks. The text layer goes over it and keeps glyph images between calls, so a changed line
 * mostly reuses pieces already drawn. Nothing here alters the panel, and coordinates are logical
 * pixels with the panel's corner at (0, 0). Skin pictures are looked up by id, and one that is
 * absent is left out without an error.
 */
#include "tv/panels/panelpaint.h"

#include "platform/qt_rect.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>

namespace {

using quil::ToQRect;

// The empty image is static because a reference is returned; a missing id yields this null image,
// which callers test with isNull before drawing.
const QImage& Bitmap(const quil::SkinBitmaps& bitmaps, int id)
{
    static const QImage kNone;
    auto it = bitmaps.find(id);
    return it == bitmaps.end() ? kNone : it->second;
}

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

// An id of 0 means no button has this look. Any other id must belong to the panel's layout,
// because the result of Button is used unchecked. The rectangle is resolved against the current
// width first, and the source point in the look bitmap is then derived from that resolved
// rectangle.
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
        // The strip bitmap is cut in three so it fits any screen width: the right 420 columns and
        // the left 10 keep their size, and the 210 between are stretched. At a width of 1024 the
        // right part starts at 604 and the middle fills 594 pixels from x = 10.
        p.drawImage(QPoint(w - 420, 0), strip, QRect(220, 0, 420, kStripHeight));
        p.drawImage(QPoint(0, 0), strip, QRect(0, 0, 10, kStripHeight));
        p.drawImage(QRect(10, 0, w - 430, kStripHeight), strip, QRect(10, 0, 210, kStripHeight));
    }
    // Measured from the right edge, so the lamp stays on the same spot of the unstretched right
    // part whatever the width.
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
    // A negative x in the layout means the class has no place for this mark.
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
            // Runs when the application object is destroyed. Clearing the pointer lets a later
            // application build the font anew and register its own cleanup.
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
        // A copy of the text font, so family and style hint follow it; only size and boldness
        // differ.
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
    // Hover goes first so that the pressed look wins where both cover the same button.
    DrawLook(p, panel, bitmaps, panel.HoverLookId(), false);
    DrawLook(p, panel, bitmaps, panel.PressedId(), true);
}

namespace {

// Room for glyphs that reach past their advance.
constexpr int kMargin = 2;
// Runs of other characters kept at most; beyond, the cache starts again (a
// long stream of channel names must not grow it without end).
constexpr std::size_t kMaxPieces = 256;

const QColor kTextColour(0, 255, 0);

}  // namespace

// The key holds font and text but not the ratio, so Paint must empty the cache when the ratio
// changes. The returned reference stays good while other pieces are added, since map nodes do not
// move; only clearing the map ends it.
const PanelTextLayer::Piece& PanelTextLayer::PieceOf(const QString& text, bool frequencyFont, qreal ratio)
{
    auto [it, added] = m_pieces.try_emplace({frequencyFont, text});
    if (!added) return it->second;
    const QFont& font = frequencyFont ? FrequencyFont() : TextFont();
    const QFontMetrics metrics(font);
    Piece& piece = it->second;
    piece.advance = metrics.horizontalAdvance(text);
    piece.image =
        QImage(QSize(piece.advance + 2 * kMargin, metrics.height()) * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so drawing below uses logical units. With an advance of 7, a
    // height of 15 and a ratio of 2, the image has 22 by 30 real pixels but is drawn as 11 by 15.
    piece.image.setDevicePixelRatio(ratio);
    piece.image.fill(Qt::transparent);
    QPainter p(&piece.image);
    p.setFont(font);
    p.setPen(kTextColour);
    p.drawText(QPoint(kMargin, metrics.ascent()), text);
    return piece;
}

// Splits the text so that each digit is its own piece: "Ch 12:5" becomes "Ch ", "1", "2", ":" and
// "5". The line's width is the sum of the advances, without the margins.
void PanelTextLayer::LayOut(Line& line, const std::string& text, bool frequencyFont, qreal ratio)
{
    line.text = text;
    line.frequencyFont = frequencyFont;
    line.pieces.clear();
    line.width = 0;
    line.height = QFontMetrics(frequencyFont ? FrequencyFont() : TextFont()).height();
    const QString all = QString::fromStdString(text);
    qsizetype runStart = 0;
    auto add = [&](qsizetype from, qsizetype to) {
        // Neighbouring digits, or a digit at either end, leave an empty run, which makes no piece.
        if (to <= from) return;
        const Piece& piece = PieceOf(all.mid(from, to - from), frequencyFont, ratio);
        line.pieces.push_back(&piece);
        line.width += piece.advance;
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!all[i].isDigit()) continue;
        add(runStart, i);
        add(i, i + 1);
        runStart = i + 1;
    }
    add(runStart, all.size());
}

void PanelTextLayer::Paint(QPainter& p, const PanelLogic& panel, const std::vector<PanelLogic::TextField>& fields,
                           const QRegion& area)
{
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // A full cache or another screen's ratio: every line is put together again.
    if (m_pieces.size() > kMaxPieces || ratio != m_ratio) {
        // Both go together, because lines hold pointers into the piece map. This happens only
        // before any line is laid out, so the cache may pass its limit during one call. The ratio
        // starts at 0, so the first paint also comes through here.
        m_pieces.clear();
        m_lines.clear();
        m_ratio = ratio;
    }
    // Lines are kept by field index and the list only grows; a leftover entry does no harm, as its
    // text is compared before use.
    if (m_lines.size() < fields.size()) m_lines.resize(fields.size());
    const bool fm = panel.Class() == PanelClass::FmBar;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const PanelLogic::TextField& field = fields[i];
        if (field.text.empty()) continue;
        // The FM panel's first line is the frequency: the one thing a
        // listener reads from across the room.
        const bool frequencyFont = fm && i == 0;
        Line& line = m_lines[i];
        if (line.pieces.empty() || line.text != field.text || line.frequencyFont != frequencyFont)
            LayOut(line, field.text, frequencyFont, ratio);
        const QRect r = ToQRect(field.rect);
        // Opaque like the text of the set: black behind the text.
        const QRect box(r.left(), r.top(), line.width, line.height);
        // The test is widened by the margin because glyphs may reach that far outside the box.
        if (!area.intersects(box.adjusted(-kMargin, 0, kMargin, 0))) continue;
        p.fillRect(box, Qt::black);
        int x = r.left();
        for (const Piece* piece : line.pieces) {
            // Shifted left by the margin so the glyph origin lands on x. Neighbouring images
            // overlap by two margins, which erases nothing because they are transparent there; the
            // black box is therefore filled once, before the first piece.
            p.drawImage(QPoint(x - kMargin, r.top()), piece->image);
            x += piece->advance;
        }
    }
}

void PaintPanel(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps)
{
    PaintPanelFace(p, panel, bitmaps);
    // This layer lives for one call, so every piece is drawn afresh; reuse across repaints needs a
    // layer the caller keeps.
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
