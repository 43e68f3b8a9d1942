// The CD-audio panel's bitmaps: loaded by the skin rule, and painted here
// for the program's own look (and for any id a skin lacks).
#pragma once

#include <QImage>

#include <map>
#include <string>

namespace cdpanel {

enum class CdBitmap { Background, Hover, Pressed, MuteLamp, PauseLamp, SliderFill };

// Resource ids of a bitmap by tuner family.
int CdBitmapId(CdBitmap bitmap, bool withFm);
// The program's own picture of a bitmap.
QImage PaintCdBitmap(CdBitmap bitmap, bool withFm);
// Every bitmap of the family from the named skin, painted where it has none.
std::map<CdBitmap, QImage> LoadCdBitmaps(const std::string& skinName, bool withFm);

}  // namespace cdpanel
