// Drawing a panel as a function of its state: the face from the skin
// bitmaps, the lamps, the pressed or hover look of one button, the texts.
#pragma once

#include "platform/skin.h"
#include "tv/panels/panellogic.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Everything but the text lines: the face, lamps, and the pressed or hover
// look, painted with `p` over (0, 0)-(width, height).
void PaintPanelFace(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);

// The text lines in green over a black box as wide as the text. A line is
// put together from pieces drawn once and kept: each digit alone and each
// run of other characters. The status line's count and time change many
// times a second; its words and the digits are shaped and drawn only the
// first time they show.
class PanelTextLayer {
public:
    // Draws the fields whose text meets `area`.
    void Paint(QPainter& p, const PanelLogic& panel, const std::vector<PanelLogic::TextField>& fields,
               const QRegion& area);

private:
    struct Piece {
        QImage image;  // the glyphs over transparency, kMargin wider on each side
        int advance = 0;
    };
    struct Line {
        std::string text;
        bool frequencyFont = false;
        std::vector<const Piece*> pieces;
        int width = 0;
        int height = 0;
    };
    const Piece& PieceOf(const QString& text, bool frequencyFont, qreal ratio);
    void LayOut(Line& line, const std::string& text, bool frequencyFont, qreal ratio);

    std::map<std::pair<bool, QString>, Piece> m_pieces;
    std::vector<Line> m_lines;
    qreal m_ratio = 0;
};

// Everything the panel shows, painted with `p` over (0, 0)-(width, height).
void PaintPanel(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);
// The same into an image of the panel's size (screenshots and tests).
QImage RenderPanel(const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);
