/*
 * Holds the rules of saving a picture under another name, format and size, free of any user
 * interface. The functions map formats to extensions and depth choices and build file names.
 * SizeForm keeps the size the user is putting together: a picture is set first, then LeaveWidth
 * and LeaveHeight test each entered number with CanHoldImage and store it only when accepted.
 * NewSize turns the result into pixels.
 */
#include "album/core/save_as_options.h"

#include "common/inifiles.h"
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quil::album {

namespace {

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Position of the extension's dot in the last path component, or npos.
size_t ExtensionDot(const std::string& name)
{
    // A dot in a folder name does not count: in "my.dir/photo" the dot at 2 lies before the name's
    // start at 7, so there is no extension.
    const auto slash = name.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot >= start ? dot : std::string::npos;
}

}  // namespace

std::string PixelLabel(PixelSize size)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d (pixel)", size.width, size.height);
    return text;
}

const char* FormatText(ImageFormat format)
{
    // FormatFromExtension compares an upper-cased extension with these texts, so they must stay in
    // upper case.
    switch (format) {
    case ImageFormat::Bmp: return ".BMP";
    case ImageFormat::Tif: return ".TIF";
    case ImageFormat::Jpg: return ".JPG";
    case ImageFormat::Pcx: return ".PCX";
    }
    return ".BMP";
}

const char* FormatExtension(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Bmp: return ".bmp";
    case ImageFormat::Tif: return ".tif";
    case ImageFormat::Jpg: return ".jpg";
    case ImageFormat::Pcx: return ".pcx";
    }
    return ".bmp";
}

std::optional<ImageFormat> FormatFromExtension(const std::string& path)
{
    const auto dot = ExtensionDot(path);
    if (dot == std::string::npos) return std::nullopt;
    const std::string ext = Upper(path.substr(dot));
    // The match is exact, so ".jpeg" and ".tiff" yield nothing.
    for (ImageFormat f : {ImageFormat::Bmp, ImageFormat::Tif, ImageFormat::Jpg, ImageFormat::Pcx})
        if (ext == FormatText(f)) return f;
    return std::nullopt;
}

std::vector<std::string> DepthChoices(ImageFormat format)
{
    if (format == ImageFormat::Pcx) return {"256 Color (8 bit)"};
    return {"True Color (24 bit)", "256 Color (8 bit)"};
}

// Index 0 means true colour only because DepthChoices lists it first for the formats that have it;
// PCX has 256 colours at index 0.
bool SavesTrueColour(ImageFormat format, int depthIndex) { return format != ImageFormat::Pcx && depthIndex == 0; }

std::string WithFormatExtension(const std::string& name, ImageFormat format)
{
    const auto slash = name.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // Only the last dot of the base name counts, so "a.b.bmp" becomes "a.b.jpg" for JPG. A name
    // such as "pics/" or ".bmp" leaves an empty base and gets "untitled".
    const auto dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.empty()) base = "untitled";
    return folder + base + FormatExtension(format);
}

std::string SaveFileName(const std::string& name, ImageFormat format)
{
    // Names differ by case here: the file written is the name the dialog
    // shows, and a missing or other extension becomes the one it would show.
    if (FormatFromExtension(name) == format) return name;
    // For JPG, "photo.jpeg" becomes "photo.jpg", while "photo.JPG" has already been returned
    // unchanged.
    const auto dot = ExtensionDot(name);
    return (dot == std::string::npos ? name : name.substr(0, dot)) + FormatExtension(format);
}

std::string ProposedSaveName(const std::string& appPath)
{
    // The old installation folder named in a settings file of the old
    // system is no place for pictures here either.
    if (appPath.empty() || Upper(appPath) == Upper(ini::album::kAppPathWindowsDefault))
        return (quil::PicturesDirectory() / "untitled.bmp").string();
    return (quil::FromWindowsPath(appPath.substr(0, 260)) / "Picture" / "untitled.bmp").string();
}

OpeningSizes OpeningSizesFor(int pictureWidth)
{
    // Only the width is compared, and only with the first five sizes: 640 gives index 4 and "640 x
    // 480 (pixel)", 800 gives index 0 and an empty label.
    for (int i = 0; i < 5; ++i)
        if (kStandardSizes[i].width == pictureWidth) return {i, PixelLabel(kStandardSizes[i])};
    return {0, std::string()};
}

bool IsUnsignedNumber(const std::string& text)
{
    // Nine digits make at most 999999999, which fits an int, so a caller may pass accepted text to
    // std::stoi. Signs, spaces and empty text are refused.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool CanHoldImage(long long width, long long height)
{
    // 24-bit pixels; beyond this the save would not fit any sane memory.
    constexpr long long kMaxSide = 16384;
    constexpr long long kMaxPixels = 64LL * 1024 * 1024;
    // The sides are checked before the product, so the multiplication cannot overflow. 8192 x 8192
    // is exactly the pixel limit and passes; 16384 x 8192 does not.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

void SizeForm::SetPicture(PixelSize picture)
{
    m_picture = picture;
    m_standard = OpeningSizesFor(picture.width).standardIndex;
}

void SizeForm::SetStandardIndex(int index) { m_standard = std::clamp(index, 0, kStandardSizeCount - 1); }

// Both branches stand for the unscaled picture. Changing the unit or the proportion setting comes
// through here, so entered values are dropped and the pair agrees again.
void SizeForm::ResetValues()
{
    if (m_unit == SizeUnit::Pixel) {
        m_width = m_picture.width;
        m_height = m_picture.height;
    } else {
        m_width = m_height = 100;
    }
}

void SizeForm::SetUnit(SizeUnit unit)
{
    m_unit = unit;
    ResetValues();
}

void SizeForm::ToggleKeepProportion()
{
    m_keep = !m_keep;
    ResetValues();
}

SizeCheck SizeForm::Check(int value, PixelSize test) const
{
    if (value <= 0) return SizeCheck::TooSmall;
    return CanHoldImage(test.width, test.height) ? SizeCheck::Accepted : SizeCheck::TooLarge;
}

// Works out a test size, has it checked, and changes the form only on acceptance. For a 640 x 480
// picture in pixels with proportion kept, 240 gives a width of 640 * 240 / 480 = 320, and both are
// stored. In percent the same number goes into both fields. The H > 0 test avoids a division by
// zero while no picture is set.
SizeCheck SizeForm::LeaveHeight(int a)
{
    const long long W = m_picture.width, H = m_picture.height;
    long long tw = 0, th = 0;
    if (m_unit == SizeUnit::Ratio) {
        tw = W * (m_keep ? a : m_width) / 100;
        th = H * a / 100;
    } else {
        tw = m_keep && H > 0 ? W * a / H : W;
        th = a;
    }
    // The cap lets the 64-bit results fit an int; 1 << 30 is still far above the limit, so an
    // oversized value stays too large.
    const SizeCheck check =
        Check(a, {static_cast<int>(std::min(tw, 1LL << 30)), static_cast<int>(std::min(th, 1LL << 30))});
    if (check != SizeCheck::Accepted) return check;
    if (m_unit == SizeUnit::Ratio && m_keep)
        m_width = a;
    else if (m_unit == SizeUnit::Pixel && m_keep)
        m_width = static_cast<int>(tw);
    m_height = a;
    return check;
}

SizeCheck SizeForm::LeaveWidth(int a)
{
    const long long W = m_picture.width, H = m_picture.height;
    long long tw = 0, th = 0;
    // The test image is twice as wide as asked, which leaves headroom for
    // the 24-bit copy the save resizes into.
    if (m_unit == SizeUnit::Ratio) {
        tw = 2 * W * a / 100;
        th = H * (m_keep ? a : m_height) / 100;
    } else {
        // Only the test width is doubled, never the stored one: 320 is tested as 640 and kept as
        // 320, while 9000 is tested as 18000 and refused for passing 16384.
        tw = 2LL * a;
        th = m_keep && W > 0 ? H * a / W : H;
    }
    const SizeCheck check =
        Check(a, {static_cast<int>(std::min(tw, 1LL << 30)), static_cast<int>(std::min(th, 1LL << 30))});
    if (check != SizeCheck::Accepted) return check;
    m_width = a;
    if (m_unit == SizeUnit::Ratio && m_keep)
        m_height = a;
    else if (m_unit == SizeUnit::Pixel && m_keep)
        m_height = static_cast<int>(th);
    return check;
}

PixelSize SizeForm::CustomPixels() const
{
    if (m_unit == SizeUnit::Pixel) return {m_width, m_height};
    // The product is taken in 64 bits and the division drops fractions: 33 percent of 640 x 480 is
    // 211 x 158.
    return {static_cast<int>(static_cast<long long>(m_picture.width) * m_width / 100),
            static_cast<int>(static_cast<long long>(m_picture.height) * m_height / 100)};
}

PixelSize SizeForm::NewSize() const
{
    return m_choice == SizeChoice::Standard ? kStandardSizes[m_standard] : CustomPixels();
}

}  // namespace quil::album
