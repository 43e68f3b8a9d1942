// What an X window shows, read back from the server, for the tests of
// pictures and panels on Xvfb.
#pragma once

#include <QImage>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The pixels of the area (x, y, width, height) of a window or the root
// window; a null image when the server refuses (no such window, not shown,
// the area beyond it).
inline QImage ReadBackArea(xcb_connection_t* connection, std::uint32_t window, int x, int y, int width, int height)
{
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                          static_cast<std::uint16_t>(height), ~0u),
                            nullptr);
    if (!reply) return {};
    QImage image(width, height, QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply);
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), data + static_cast<std::size_t>(row) * width * 4,
                    static_cast<std::size_t>(width) * 4);
    std::free(reply);
    return image;
}

// The window's top-left width x height pixels.
inline QImage ReadBackWindow(xcb_connection_t* connection, std::uint32_t window, int width, int height)
{
    return ReadBackArea(connection, window, 0, 0, width, height);
}
