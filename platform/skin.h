// The skin rule every skinned window follows. A skin is a Qt binary resource
// file "SkinDLL_<name>.rcc" in the system folder holding bitmaps named by
// resource id at its root ("103.png" or "103.bmp"). The chosen skin is the
// key SHELL_FILE of [APPLICATION_INFO] in MORVIX2K.ini; "Default" (exactly)
// means the program's own bitmaps, compiled in. A skin file is registered
// only while bitmaps load; one that will not load falls back to the own
// bitmaps, and an id the skin lacks is taken from the own bitmaps too. A
// skin file that is there but damaged (see skin_resource.h) never reaches
// Qt: it is kept aside as "<name>.corrupt-<time>", and when it is the skin
// the settings name the person is told once that the default skin is used.
#pragma once

#include <QImage>

#include <map>
#include <string>
#include <vector>

namespace quil {

using SkinBitmaps = std::map<int, QImage>;

inline constexpr char kDefaultSkin[] = "Default";

// SHELL_FILE, default "Default".
std::string CurrentSkinName();

// Where a skin name's file is looked for: its bare file name in the system
// folder (a stored "SkinDLL_2.dll" means "SkinDLL_2.rcc"). Empty for a name
// that cannot be a skin file.
std::string SkinFilePath(const std::string& skinName);

// The program's own bitmap for an id (null when the program has none).
QImage OwnSkinBitmap(int id);

// Loading at a window's creation: every id from the named skin, or from the
// own bitmaps. *fromSkin tells whether the skin file was used.
SkinBitmaps LoadSkinBitmaps(const std::string& skinName, const std::vector<int>& ids, bool* fromSkin = nullptr);

// A skin change: "Default" reloads the own bitmaps; another name replaces
// the bitmaps only when its file loads. Returns true when they changed
// (the caller repaints).
bool ChangeSkinBitmaps(const std::string& skinName, const std::vector<int>& ids, SkinBitmaps& bitmaps);

}  // namespace quil
