#pragma once

#include <filesystem>
#include <optional>

#include "album/core/save_as_options.h"

namespace quil::album {

struct BitmapInfo {
    int width = 0;
    int height = 0;
    int bitCount = 0;
};

// The album's picture work on files: reading a picture's size, writing it in
// another size, format and colour depth. Every write goes to a temporary
// file beside the target and is renamed over it only when complete.
class ImageLibrary {
public:
    // Size and depth from the file's header; nothing for a missing or
    // unreadable picture.
    static std::optional<BitmapInfo> ReadInfo(const std::filesystem::path& file);

    struct SaveRequest {
        ImageFormat format = ImageFormat::Bmp;
        bool trueColour = true;  // else 256 colours with a palette
        PixelSize size;          // the new size in pixels
    };
    // Reads `source` whole, scales it to the size and writes it. False when
    // the source cannot be read or the file cannot be written.
    static bool Save(const std::filesystem::path& source, const std::filesystem::path& target,
                     const SaveRequest& request);

    // Copies the picture unchanged as an uncompressed 24-bit BMP.
    static bool SaveAsBmp(const std::filesystem::path& source, const std::filesystem::path& target);
};

}  // namespace quil::album
