#pragma once

#include <QImage>

#include <string>

namespace quil::album {

inline constexpr int kFaceNormal = 1008;
inline constexpr int kFacePressed = 1006;
inline constexpr int kFaceHover = 1007;
inline constexpr int kPageTextBackground = 7001;
inline constexpr int kTrackThumb = 7002;

// The window's bitmaps: the three faces by the skin rule, and the album's
// own page-text background and track thumb. Faces a skin lacks, and all of
// them for "Default", are painted here.
struct AlbumFaces {
    QImage normal;
    QImage pressed;
    QImage hover;
    QImage pageText;
    QImage trackThumb;

    static AlbumFaces Load(const std::string& skinName);
    // A skin change; false when the named skin would not load.
    bool Reload(const std::string& skinName);
};

// The album's own face in one of its three states.
QImage PaintOwnFace(int id);

}  // namespace quil::album
