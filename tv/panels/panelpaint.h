// Drawing a panel as a function of its state: the face from the skin
// bitmaps, the lamps, the pressed or hover look of one button, the texts.
#pragma once

#include "platform/skin.h"
#include "tv/panels/panellogic.h"

#include <QImage>
#include <QPainter>

// Everything the panel shows, painted with `p` over (0, 0)-(width, height).
void PaintPanel(QPainter& p, const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);
// The same into an image of the panel's size (screenshots and tests).
QImage RenderPanel(const PanelLogic& panel, const quil::SkinBitmaps& bitmaps);
