// Drawing a panel as a function of its state: the face from the skin
// bitmaps, the lamps, the pressed or hover look of one button, the texts.
#pragma once

#include "platform/skin.h"
#include "tv/panels/panellogic.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QStaticText>

#include <string>
#include <vector>

// Everything but the text lines: the face, lamps, and the pressed or hover
// look, painted with `p` over (0, 0)-(width, height).
void PaintPanelFace(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);

// The text lines in green over a black box behind the glyphs. Each line is
// laid out once per text it shows: redrawing a line whose text is the same
// (an exposed window, a repaint of another field) shapes nothing again.
class PanelTextLayer {
public:
    // Draws the fields whose text meets `area`.
    void Paint(QPainter& p, const PanelLogic& panel, const std::vector<PanelLogic::TextField>& fields,
               const QRegion& area);

private:
    struct Line {
        std::string text;
        QStaticText layout;
        int width = 0;
        int height = 0;
        bool laidOut = false;
    };
    std::vector<Line> m_lines;
};

// Everything the panel shows, painted with `p` over (0, 0)-(width, height).
void PaintPanel(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);
// The same into an image of the panel's size (screenshots and tests).
QImage RenderPanel(const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);
