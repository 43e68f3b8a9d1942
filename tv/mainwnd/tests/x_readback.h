// What an X window shows, read back from the server, for the picture tests
// on Xvfb.
#pragma once

#include <QImage>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The window's top-left width x height pixels; a null image when the
// server refuses (no such window, not shown).
inline QImage ReadBackWindow(xcb_connection_t* connection, std::uint32_t window, int width, int height)
{
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
                            nullptr);
    if (!reply) return {};
    QImage image(width, height, QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data + static_cast<std::size_t>(y) * width * 4,
                    static_cast<std::size_t>(width) * 4);
    std::free(reply);
    return image;
}
