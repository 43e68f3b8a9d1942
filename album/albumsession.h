#pragma once

#include "album/core/album_list.h"
#include "album/core/save_as_options.h"
#include "platform/launcher.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace quil::album {

// The album's texts.
inline constexpr char kMsgOutOfMemory[] = "WARNING : Out of memory! Please stop some program to continue operation.";
inline constexpr char kMsgSelectPicture[] = "Please select picture.";
inline constexpr char kMsgDeletePicture[] = "Delete this picture?";
inline constexpr char kMsgNoViewer[] = "Please Install 'Kodak Imaging for Windows'  from Windows98 CD-ROM";
inline constexpr char kMsgChoosePictureFirst[] = "Please choose a picture first ";
inline constexpr char kMsgLoadFailed[] = "Fail to load selected file";
inline constexpr char kMsgSetWallpaper[] = "Set it as wallpaper picture ?";
inline constexpr char kMsgSaveFailed[] = "File saving unsuccessful";
inline constexpr char kMsgQuitUnsaved[] =
    "WARNING: It will lost all unsaved pictures! Do you really want to quit program?";
inline constexpr char kMsgFileExists[] = "File exists! Would you like to replace it ?";
inline constexpr char kMsgNoWallpaperSetter[] =
    "The picture was saved as %s, but this desktop offers no way to make it the wallpaper.";

// The wallpaper made from a snapshot: "wallpaper-<snapshot's stem>.bmp" in
// `folder`, a name no snapshot ever has.
inline constexpr char kWallpaperPrefix[] = "wallpaper-";
std::filesystem::path WallpaperPath(const std::filesystem::path& folder, const std::filesystem::path& snapshot);

// The album's work behind its window: the snapshot list with thumbnails,
// turning off, deleting, the wallpaper, the outside viewer and saving a
// picture under a new name. Questions and failures go through MessageBox.
class AlbumSession {
public:
    using FileAction = std::function<bool(const std::filesystem::path&)>;
    // Opens a picture in the desktop's viewer; answers later, on the
    // user-interface thread, how that went.
    using DocumentOpener = std::function<void(const std::filesystem::path&, quil::OpenDone)>;

    AlbumSession();

    enum class AddResult { Added, Ignored, Unreadable };
    // Appends the snapshot that SnapFile names. Names other than ".bmp" are
    // ignored; a picture whose size cannot be read is skipped.
    AddResult AddSnapshot();

    // Turn Off: asks when a picture is unsaved, then deletes every listed
    // snapshot file. False when the user declined (nothing changes).
    bool Quit();

    // Delete key: asks, then removes the page's selected pictures and their
    // files. True when the list changed.
    bool DeleteSelected();

    void OpenWithViewer(const std::string& path);
    void SetWallpaper();

    // Saves the focused picture as `fileName` (its extension replaced by the
    // format's). The entry is marked saved only when the file was written.
    // False when nothing was saved (declined, failed or nothing focused).
    bool SaveFocusedAs(const std::string& fileName, ImageFormat format, int depthIndex, PixelSize newSize);

    AlbumList& List() { return m_list; }
    const AlbumList& List() const { return m_list; }
    QImage Thumbnail(int index) const;

    // Stand-ins for the desktop, replaced by tests.
    void SetViewerOpener(DocumentOpener opener) { m_openViewer = std::move(opener); }
    void SetWallpaperSetter(FileAction setter) { m_setWallpaper = std::move(setter); }
    void SetWallpaperFolder(std::filesystem::path folder) { m_wallpaperFolder = std::move(folder); }

    // Makes a file the desktop's wallpaper through gsettings when the
    // desktop has it.
    static bool SetDesktopWallpaper(const std::filesystem::path& file);

private:
    AlbumList m_list;
    std::map<std::string, QImage> m_thumbnails;
    DocumentOpener m_openViewer;
    FileAction m_setWallpaper;
    std::filesystem::path m_wallpaperFolder;
};

}  // namespace quil::album
