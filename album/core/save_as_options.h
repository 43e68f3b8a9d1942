#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quil::album {

enum class ImageFormat { Bmp, Tif, Jpg, Pcx };
enum class SizeUnit { Ratio, Pixel };
enum class SizeChoice { Standard, Customize };

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

inline constexpr PixelSize kStandardSizes[] = {
    {160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {720, 348}, {800, 600}, {1024, 768}, {1280, 1024},
};
inline constexpr int kStandardSizeCount = static_cast<int>(std::size(kStandardSizes));

// "640 x 480 (pixel)"
std::string PixelLabel(PixelSize size);

// The format list's texts, in list order (".BMP" ...).
const char* FormatText(ImageFormat format);
const char* FormatExtension(ImageFormat format);  // ".bmp" ...
std::optional<ImageFormat> FormatFromExtension(const std::string& path);

// The depth list of a format: true colour first where the format has it.
std::vector<std::string> DepthChoices(ImageFormat format);
bool SavesTrueColour(ImageFormat format, int depthIndex);

// The name kept with a new extension: drive, folder and base name stay,
// "untitled" stands in for a missing base name.
std::string WithFormatExtension(const std::string& name, ImageFormat format);
// The file Save As writes: the name as shown when its extension is the
// format's (any case), else the name without its extension plus the
// format's lower-case one.
std::string SaveFileName(const std::string& name, ImageFormat format);

// The name Save As proposes: "untitled.bmp" in the person's pictures folder,
// or, when the settings name the album's folder (`appPath`, empty when
// unset), in its "Picture" folder.
std::string ProposedSaveName(const std::string& appPath);

// What opening the dialog shows for a picture of this width: the standard
// size selected and the text of both size labels (empty for odd widths).
struct OpeningSizes {
    int standardIndex = 0;
    std::string label;
};
OpeningSizes OpeningSizesFor(int pictureWidth);

bool IsUnsignedNumber(const std::string& text);

// Whether the album can make an image this large. Stands in for the
// allocation the dialog tries before it accepts a size.
bool CanHoldImage(long long width, long long height);

enum class SizeCheck { Accepted, TooSmall, TooLarge };

// The size part of the Save As dialog: standard or custom size, custom in
// percent or pixels with or without the picture's proportion.
class SizeForm {
public:
    void SetPicture(PixelSize picture);
    PixelSize Picture() const { return m_picture; }

    SizeChoice Choice() const { return m_choice; }
    void SetChoice(SizeChoice choice) { m_choice = choice; }
    int StandardIndex() const { return m_standard; }
    void SetStandardIndex(int index);
    SizeUnit Unit() const { return m_unit; }
    void SetUnit(SizeUnit unit);
    bool KeepProportion() const { return m_keep; }
    void ToggleKeepProportion();

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    SizeCheck LeaveWidth(int value);
    SizeCheck LeaveHeight(int value);

    // The custom size in pixels, for the new-size label.
    PixelSize CustomPixels() const;
    // The size a save produces.
    PixelSize NewSize() const;

private:
    void ResetValues();
    SizeCheck Check(int value, PixelSize test) const;

    PixelSize m_picture;
    SizeChoice m_choice = SizeChoice::Standard;
    int m_standard = 0;
    SizeUnit m_unit = SizeUnit::Ratio;
    bool m_keep = true;
    int m_width = 100;
    int m_height = 100;
};

}  // namespace quil::album
