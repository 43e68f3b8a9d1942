/*
 * Reads, converts and writes pictures through Magick++, and reports its failures as an empty
 * optional or false instead of an exception. Each public method starts the library through
 * EnsureMagick first. Both saves then go the same way: Read decodes the whole source, the format,
 * depth and compression are set on the image in memory, and WriteAtomically puts it on disk.
 * Nothing is kept between calls except that the library has been started.
 */
#include "album/core/image_library.h"

#include <Magick++.h>

#include <mutex>
#include <system_error>
#include <unistd.h>

namespace quil::album {

namespace {

void EnsureMagick()
{
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

const char* MagickFormat(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Bmp: return "BMP3";
    case ImageFormat::Tif: return "TIFF";
    case ImageFormat::Jpg: return "JPEG";
    case ImageFormat::Pcx: return "PCX";
    }
    return "BMP3";
}

// Writes beside the target first so that a failed save never leaves a
// half-written picture under the user's name.
bool WriteAtomically(Magick::Image& image, const std::filesystem::path& target)
{
    // The suffix follows the whole name, so "a.jpg" in process 4211 is written as "a.jpg.part4211"
    // in the same folder, which keeps the rename within one file system. It also hides the
    // extension, so callers must have set the format with magick() before.
    std::filesystem::path temp = target;
    temp += ".part" + std::to_string(::getpid());
    try {
        image.write(temp.string());
    } catch (const Magick::Exception&) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool Read(const std::filesystem::path& source, Magick::Image& image)
{
    try {
        image.read(source.string());
        return image.columns() > 0 && image.rows() > 0;
    } catch (const Magick::Exception&) {
        return false;
    }
}

}  // namespace

std::optional<BitmapInfo> ImageLibrary::ReadInfo(const std::filesystem::path& file)
{
    EnsureMagick();
    try {
        Magick::Image image;
        image.ping(file.string());
        BitmapInfo info;
        info.width = static_cast<int>(image.columns());
        info.height = static_cast<int>(image.rows());
        // Just two depths are reported: 8 for a palette of at most 256 colours, 24 for everything
        // else, whatever the file stores.
        info.bitCount = image.classType() == Magick::PseudoClass && image.colorMapSize() <= 256 ? 8 : 24;
        if (info.width <= 0 || info.height <= 0) return std::nullopt;
        return info;
    } catch (const Magick::Exception&) {
        return std::nullopt;
    }
}

bool ImageLibrary::Save(const std::filesystem::path& source, const std::filesystem::path& target,
                        const SaveRequest& request)
{
    EnsureMagick();
    // Checked before the source is read; it also keeps a negative side from becoming a huge size_t
    // below.
    if (!CanHoldImage(request.size.width, request.size.height)) return false;
    Magick::Image image;
    if (!Read(source, image)) return false;
    try {
        Magick::Geometry geometry(static_cast<size_t>(request.size.width), static_cast<size_t>(request.size.height));
        geometry.aspect(true);  // the exact size asked, proportion or not
        image.resize(geometry);
        image.magick(MagickFormat(request.format));
        if (request.trueColour) {
            image.type(Magick::TrueColorType);
        } else {
            // The colour count and dithering are settings that quantize() applies, so they must be
            // set before it.
            image.quantizeColors(256);
            image.quantizeDither(true);
            image.quantize();
            image.type(Magick::PaletteType);
        }
        if (request.format == ImageFormat::Jpg) image.quality(100);
        if (request.format == ImageFormat::Bmp) image.compressType(Magick::NoCompression);
    } catch (const Magick::Exception&) {
        return false;
    }
    return WriteAtomically(image, target);
}

bool ImageLibrary::SaveAsBmp(const std::filesystem::path& source, const std::filesystem::path& target)
{
    EnsureMagick();
    Magick::Image image;
    if (!Read(source, image)) return false;
    try {
        image.magick("BMP3");
        image.type(Magick::TrueColorType);
        image.compressType(Magick::NoCompression);
    } catch (const Magick::Exception&) {
        return false;
    }
    return WriteAtomically(image, target);
}

}  // namespace quil::album
