/*
 * Supplies the panel's images for one tuner family. LoadCdBitmaps asks the skin loader for the
 * family's resource ids and fills gaps with pictures painted from the same ButtonRects layout that
 * the window uses for hit testing. The three panel pictures differ only in colours, so a button
 * cut from one fits exactly over another.
 */
#include "cdpanel/cdskin.h"

#include "cdpanel/cdpanellogic.h"
#include "platform/qt_rect.h"
#include "platform/skin.h"

#include <QPainter>

namespace cdpanel {

namespace {

// Both loops in LoadCdBitmaps run over this list, so a new enumerator must be added here to be
// loaded.
constexpr CdBitmap kAll[] = {CdBitmap::Background, CdBitmap::Hover,     CdBitmap::Pressed,
                             CdBitmap::MuteLamp,   CdBitmap::PauseLamp, CdBitmap::SliderFill};

using quil::ToQRect;

QImage PaintPanel(bool withFm, QColor face, QColor edge, bool labels)
{
    QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    image.fill(QColor(28, 30, 36));
    QPainter p(&image);
    // The flag covers only the display and slider grounds; the button texts further down are drawn
    // either way.
    if (labels) {
        p.fillRect(ToQRect(kDisplayArea), Qt::black);
        p.fillRect(ToQRect(kSliderTrack), QColor(50, 50, 56));
    }
    const auto rects = ButtonRects(withFm);
    QFont font("Arial");
    font.setPixelSize(8);
    p.setFont(font);
    for (int id = 1; id <= kButtonCount; ++id) {
        const QRect rc = ToQRect(rects[id]);
        // Without FM the FM button's rectangle is empty and gets no face or label.
        if (rc.isEmpty()) continue;
        p.fillRect(rc, face);
        p.setPen(edge);
        // drawRect's one-pixel outline extends a pixel past the given width and height, so the
        // rectangle is shrunk to keep the edge inside the button.
        p.drawRect(rc.adjusted(0, 0, -1, -1));
        static constexpr const char* kLabels[] = {"",  ">", "[]", "||",   ">>", "<<", ">|", "|<", "^",   "OFF",
                                                  "_", "i", "?",  "MUTE", "+",  "-",  "TV", "FM", "VCR", "CD"};
        p.setPen(QColor(220, 220, 220));
        p.drawText(rc, Qt::AlignCenter, kLabels[id]);
    }
    return image;
}

QImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

int CdBitmapId(CdBitmap bitmap, bool withFm)
{
    switch (bitmap) {
    case CdBitmap::Background: return withFm ? 1157 : 184;
    case CdBitmap::Hover: return withFm ? 1001 : 1002;
    case CdBitmap::Pressed: return withFm ? 169 : 182;
    // The lamps and the slider fill look the same with and without FM, so they have one id each.
    case CdBitmap::MuteLamp: return 1003;
    case CdBitmap::PauseLamp: return 1004;
    case CdBitmap::SliderFill: return 1005;
    }
    return 0;
}

QImage PaintCdBitmap(CdBitmap bitmap, bool withFm)
{
    switch (bitmap) {
    case CdBitmap::Background: return PaintPanel(withFm, QColor(60, 64, 74), QColor(110, 114, 124), true);
    case CdBitmap::Hover: return PaintPanel(withFm, QColor(90, 96, 112), QColor(160, 164, 176), true);
    case CdBitmap::Pressed: return PaintPanel(withFm, QColor(36, 38, 46), QColor(20, 20, 24), true);
    case CdBitmap::MuteLamp: return Filled(48, 15, QColor(200, 40, 40));
    case CdBitmap::PauseLamp: return Filled(24, 23, QColor(242, 194, 0));
    // Panel-sized because the window copies the fill from the slider's own panel coordinates,
    // starting at (110, 44).
    case CdBitmap::SliderFill: return Filled(kPanelWidth, kPanelHeight, QColor(40, 170, 90));
    }
    return {};
}

std::map<CdBitmap, QImage> LoadCdBitmaps(const std::string& skinName, bool withFm)
{
    std::vector<int> ids;
    for (CdBitmap b : kAll) ids.push_back(CdBitmapId(b, withFm));
    const quil::SkinBitmaps loaded = quil::LoadSkinBitmaps(skinName, ids);
    std::map<CdBitmap, QImage> bitmaps;
    for (CdBitmap b : kAll) {
        auto it = loaded.find(CdBitmapId(b, withFm));
        // A missing or null skin image is replaced one by one, so a partial skin still gives an
        // entry for each bitmap in kAll.
        bitmaps[b] = it != loaded.end() && !it->second.isNull() ? it->second : PaintCdBitmap(b, withFm);
    }
    return bitmaps;
}

}  // namespace cdpanel
