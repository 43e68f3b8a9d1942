/*
 * Scales a frame into part of an image by copying whole 32-bit pixels, without blending. A table
 * gives the source column for each visible target column and is rebuilt when the frame's width,
 * the target or its visible part changes; source rows are worked out afresh for every line
 * painted. The free function runs the same code with a scaler that lives for one call, so nothing
 * is kept between its calls.
 */
#include "tv/mainwnd/picturescale.h"

namespace {

bool IsOpaque32(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

bool PictureScaler::Paint(const QImage& frame, QImage& store, const QRect& target, const QRegion& clip)
{
    if (frame.format() != QImage::Format_RGB32 || !IsOpaque32(store.format()) || target.isEmpty() || frame.isNull())
        return false;
    const int sourceWidth = frame.width();
    const int sourceHeight = frame.height();
    const QRect area = target & store.rect();
    // The scaling reads each pixel's column from this table instead of
    // working out its position.
    if (sourceWidth != m_sourceWidth || target != m_target || area != m_area) {
        m_columns.resize(static_cast<size_t>(area.width()));
        for (int x = area.left(); x <= area.right(); ++x) {
            // Counted from the target's own left edge, so a target partly outside the store keeps
            // its scale. Four source columns on a target 2 wide give 1*4/4 = 1 and 3*4/4 = 3.
            const long long offset = x - target.left();
            m_columns[static_cast<size_t>(x - area.left())] =
                static_cast<int>((2 * offset + 1) * sourceWidth / (2LL * target.width()));
        }
        m_sourceWidth = sourceWidth;
        m_target = target;
        m_area = area;
    }
    // Intersecting with the area keeps every table index and store write in range.
    for (const QRect& piece : clip.intersected(area)) {
        const int* pieceColumns = m_columns.data() + (piece.left() - area.left());
        for (int y = piece.top(); y <= piece.bottom(); ++y) {
            const long long offset = y - target.top();
            const int sourceRow = static_cast<int>((2 * offset + 1) * sourceHeight / (2LL * target.height()));
            const auto* from = reinterpret_cast<const quint32*>(frame.constScanLine(sourceRow));
            auto* to = reinterpret_cast<quint32*>(store.scanLine(y)) + piece.left();
            for (int x = 0; x < piece.width(); ++x) to[x] = from[pieceColumns[x]];
        }
    }
    return true;
}

bool PaintFrameScaled(const QImage& frame, QImage& store, const QRect& target, const QRegion& clip)
{
    PictureScaler scaler;
    return scaler.Paint(frame, store, target, clip);
}
