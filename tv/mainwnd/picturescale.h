// Nearest-pixel scaling of the preview's 32-bit frames into a 32-bit image:
// the window's own raster image, or the shared-memory image the X server
// reads the picture from.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include <vector>

// Paints a 32-bit frame scaled to target (nearest pixel, each taken at the
// centre of the area it covers) into a 32-bit image, only inside clip; both
// in the image's pixels. Returns false, having drawn nothing, for layouts it
// does not take (the caller then paints another way).
class PictureScaler {
public:
    bool Paint(const QImage& frame, QImage& store, const QRect& target, const QRegion& clip);

private:
    // The source column of each target column inside the store: kept while
    // the frame's width and the place stay, as they do from frame to frame.
    std::vector<int> m_columns;
    int m_sourceWidth = 0;
    QRect m_target;
    QRect m_area;
};

// One paint with a scaler of its own.
bool PaintFrameScaled(const QImage& frame, QImage& store, const QRect& target, const QRegion& clip);
