/*
 * Checks the rules behind the album's Save As dialog: how a file name follows the chosen format,
 * which name is proposed, which colour depths a format offers and how SizeForm arrives at a new
 * size. The name, depth and number tests pass literal inputs to free functions. The SizeForm tests
 * drive one object in a fixed order: picture first, then choice, unit and edit, and then read both
 * the fields and the resulting pixels.
 */
#include "album/core/save_as_options.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quil::album {
namespace {

TEST(AlbumSaveAsNames, FormatChangeKeepsFolderAndBase)
{
    struct Case {
        const char* name;
        ImageFormat format;
        const char* want;
    };
    // A path ending in a slash gets the base name "untitled". A dot in a folder, as in "a.b", is
    // not taken for an extension, so ".pcx" is appended to "cat" instead of replacing part of the
    // path.
    const Case cases[] = {
        {"/home/u/Picture/untitled.bmp", ImageFormat::Tif, "/home/u/Picture/untitled.tif"},
        {"/home/u/Picture/", ImageFormat::Jpg, "/home/u/Picture/untitled.jpg"},
        {"/home/u/a.b/cat", ImageFormat::Pcx, "/home/u/a.b/cat.pcx"},
        {"cat.jpeg", ImageFormat::Bmp, "cat.bmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithFormatExtension(c.name, c.format), c.want) << c.name;

    // The file written is the name shown, case included.
    const Case written[] = {
        {"/p/cat.bmp", ImageFormat::Jpg, "/p/cat.jpg"},           {"/p.d/cat", ImageFormat::Pcx, "/p.d/cat.pcx"},
        {"/p/untitled.jpg", ImageFormat::Jpg, "/p/untitled.jpg"}, {"/p/Cat.JPG", ImageFormat::Jpg, "/p/Cat.JPG"},
        {"/p/Cat.Tif", ImageFormat::Tif, "/p/Cat.Tif"},           {"/p/Cat.TIF", ImageFormat::Bmp, "/p/Cat.bmp"},
    };
    // An extension that already means the chosen format is kept as typed, so "Cat.JPG" stays for
    // Jpg, while "Cat.TIF" saved as Bmp becomes "Cat.bmp".
    for (const auto& c : written) EXPECT_EQ(SaveFileName(c.name, c.format), c.want) << c.name;
    EXPECT_EQ(FormatFromExtension("/p/CAT.Tif"), ImageFormat::Tif);
    // The dot belongs to the folder and the file itself has no extension, so no format is found.
    EXPECT_FALSE(FormatFromExtension("/p.jpg/cat"));
    EXPECT_FALSE(FormatFromExtension("/p/cat.png"));
}

// Save As proposes the person's pictures folder; a folder the settings name
// for the album keeps its "Picture" folder.
TEST(AlbumSaveAsNames, ProposesThePicturesFolderUnlessTheSettingsNameAnother)
{
    ::setenv("MORVIX_PICTURES_DIR", "/home/u/Pictures", 1);
    struct Case {
        const char* appPath;
        const char* want;
    };
    // An empty path and a drive-letter path both fall back to the pictures folder. An absolute
    // path gets "Picture" appended, with its backslashes turned into slashes.
    const Case cases[] = {
        {"", "/home/u/Pictures/untitled.bmp"},
        {"C:\\QuilTV USB", "/home/u/Pictures/untitled.bmp"},
        {"/srv/album", "/srv/album/Picture/untitled.bmp"},
        {"/srv/My Album\\sub", "/srv/My Album/sub/Picture/untitled.bmp"},
    };
    // EXPECT_EQ does not end the test on a mismatch, so the variable is still unset afterwards and
    // cannot leak into other tests.
    for (const auto& c : cases) EXPECT_EQ(ProposedSaveName(c.appPath), c.want) << c.appPath;
    ::unsetenv("MORVIX_PICTURES_DIR");
}

TEST(AlbumSaveAsDepth, PcxOffersOnlyPaletteColours)
{
    EXPECT_EQ(DepthChoices(ImageFormat::Pcx), std::vector<std::string>{"256 Color (8 bit)"});
    EXPECT_EQ(DepthChoices(ImageFormat::Jpg).front(), "True Color (24 bit)");
    // The second argument is an index into the format's depth choices; index 0 is true colour for
    // Bmp but the palette entry for Pcx.
    EXPECT_FALSE(SavesTrueColour(ImageFormat::Pcx, 0));
    EXPECT_TRUE(SavesTrueColour(ImageFormat::Bmp, 0));
    EXPECT_FALSE(SavesTrueColour(ImageFormat::Tif, 1));
}

TEST(AlbumSaveAsOpening, StandardSizeFollowsPictureWidth)
{
    EXPECT_EQ(OpeningSizesFor(640).standardIndex, 4);
    EXPECT_EQ(OpeningSizesFor(640).label, "640 x 480 (pixel)");
    EXPECT_EQ(OpeningSizesFor(176).standardIndex, 1);
    EXPECT_EQ(OpeningSizesFor(704).standardIndex, 0);
    // Width 704 is recognised, yet it gives index 0 and an empty label.
    EXPECT_EQ(OpeningSizesFor(704).label, "");
    EXPECT_EQ(OpeningSizesFor(800).label, "") << "only the five capture widths are recognised";
    EXPECT_EQ(PixelLabel(kStandardSizes[5]), "720 x 348 (pixel)");
}

TEST(AlbumSaveAsNumbers, OnlyUnsignedDigits)
{
    EXPECT_TRUE(IsUnsignedNumber("0"));
    EXPECT_TRUE(IsUnsignedNumber("120"));
    EXPECT_FALSE(IsUnsignedNumber(""));
    EXPECT_FALSE(IsUnsignedNumber("-5"));
    EXPECT_FALSE(IsUnsignedNumber("12a"));
    // All digits, but still refused: the value must also stay within a limit.
    EXPECT_FALSE(IsUnsignedNumber("99999999999999"));
}

TEST(AlbumSizeForm, RatioWithProportionHalvesBoth)
{
    SizeForm form;
    form.SetPicture({320, 240});
    form.SetChoice(SizeChoice::Customize);
    // The unit starts as a percentage and proportion starts on, so 50 also sets the height to 50:
    // 320 x 240 becomes 160 x 120.
    EXPECT_EQ(form.LeaveWidth(50), SizeCheck::Accepted);
    EXPECT_EQ(form.Height(), 50);
    EXPECT_EQ(form.NewSize(), (PixelSize{160, 120}));
}

TEST(AlbumSizeForm, LeavingEditsByUnitAndProportion)
{
    struct Case {
        SizeUnit unit;
        bool keep;
        bool height;
        int value;
        PixelSize wantValues;
    };
    // With proportion kept, pixels scale by the picture: height 120 gives width 320 * 120 / 240 =
    // 160, and width 80 gives height 60. Without it the other field keeps its starting value, 100
    // percent or the picture's own pixels.
    const Case cases[] = {
        {SizeUnit::Ratio, true, true, 25, {25, 25}},     {SizeUnit::Ratio, false, true, 25, {100, 25}},
        {SizeUnit::Ratio, false, false, 25, {25, 100}},  {SizeUnit::Pixel, true, true, 120, {160, 120}},
        {SizeUnit::Pixel, false, true, 120, {320, 120}}, {SizeUnit::Pixel, true, false, 80, {80, 60}},
        {SizeUnit::Pixel, false, false, 80, {80, 240}},
    };
    for (const auto& c : cases) {
        SizeForm form;
        form.SetPicture({320, 240});
        form.SetChoice(SizeChoice::Customize);
        // Proportion can only be toggled here, so it is flipped just when it differs from the
        // case.
        if (form.KeepProportion() != c.keep) form.ToggleKeepProportion();
        form.SetUnit(c.unit);
        const SizeCheck check = c.height ? form.LeaveHeight(c.value) : form.LeaveWidth(c.value);
        EXPECT_EQ(check, SizeCheck::Accepted);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ((PixelSize{form.Width(), form.Height()}), c.wantValues)
            << static_cast<int>(c.unit) << c.keep << c.height;
    }
}

TEST(AlbumSizeForm, TooSmallAndTooLargeLeaveValues)
{
    SizeForm form;
    form.SetPicture({640, 480});
    form.SetChoice(SizeChoice::Customize);
    EXPECT_EQ(form.LeaveHeight(0), SizeCheck::TooSmall);
    EXPECT_EQ(form.LeaveWidth(100000), SizeCheck::TooLarge);
    EXPECT_EQ(form.Width(), 100);
    EXPECT_EQ(form.Height(), 100);
    form.SetUnit(SizeUnit::Pixel);
    // Scaling this width by 480 / 640 would take the product past a 32-bit int, so it also guards
    // the limit against overflow.
    EXPECT_EQ(form.LeaveWidth(999999999), SizeCheck::TooLarge);
    EXPECT_EQ(form.Width(), 640);
    EXPECT_EQ(form.CustomPixels(), (PixelSize{640, 480}));
}

TEST(AlbumSizeForm, StandardChoiceUsesTable)
{
    SizeForm form;
    form.SetPicture({640, 480});
    EXPECT_EQ(form.NewSize(), (PixelSize{640, 480}));
    form.SetStandardIndex(8);
    EXPECT_EQ(form.NewSize(), (PixelSize{1280, 1024}));
    // An index outside the table is ignored and the earlier choice, 8, stays in force.
    form.SetStandardIndex(42);
    EXPECT_EQ(form.NewSize(), (PixelSize{1280, 1024}));
}

}  // namespace
}  // namespace quil::album
