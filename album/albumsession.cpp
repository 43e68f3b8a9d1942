/*
 * Carries out the album's actions on the snapshot list and on the files behind it. AddSnapshot
 * takes a path from the settings file, checks it, and stores an entry in the list and a scaled
 * picture in a map keyed by path; the other methods work on the focused or selected entries. The
 * list and the map must be kept in step, so whatever removes entries here also removes their
 * thumbnails. Questions come before the first change, so declining leaves list and files as they
 * were.
 */
#include "album/albumsession.h"

#include "album/core/image_library.h"
#include "common/inifiles.h"
#include "platform/launcher.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include <cstdio>
#include <system_error>

namespace quil::album {

namespace {

void Tell(const char* text) { ::MessageBox(nullptr, text, ::kAlbumTitle, MB_OK); }
// Only OK counts as yes; any other result of the box is a refusal.
bool Ask(const char* text) { return ::MessageBox(nullptr, text, ::kAlbumTitle, MB_OKCANCEL) == IDOK; }

void RemoveFile(const std::string& path)
{
    // The error_code overload does not throw, so a file that is already gone or locked does not
    // stop the caller's loop.
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

std::filesystem::path WallpaperPath(const std::filesystem::path& folder, const std::filesystem::path& snapshot)
{
    std::filesystem::path name = kWallpaperPrefix;
    // Appending with += adds no separator, and adding the extension as text keeps dots in the
    // stem: "a.b.bmp" becomes "wallpaper-a.b.bmp". Snapshots with equal stems share one wallpaper
    // name.
    name += snapshot.stem();
    name += ".bmp";
    return folder / name;
}

AlbumSession::AlbumSession()
    : m_openViewer([](const std::filesystem::path& file, quil::OpenDone done) {
          quil::ShellExecuteOpen(file, std::move(done));
      }),
      m_setWallpaper(&AlbumSession::SetDesktopWallpaper), m_wallpaperFolder(PicturesDirectory())
{
}

AlbumSession::AddResult AlbumSession::AddSnapshot()
{
    const std::string snapFile = GetProfileStringValue(ini::snapshots::kSection, ini::snapshots::kSnapFile,
                                                       ini::snapshots::kSnapFileDefault, ini::kSettingsFile);
    const auto name = SnapshotName(snapFile.substr(0, 260));
    if (!name) return AddResult::Ignored;
    // A file gone or damaged since the viewer wrote it has no size to show.
    const auto info = ImageLibrary::ReadInfo(*name);
    if (!info) return AddResult::Unreadable;

    SnapshotEntry entry;
    entry.path = *name;
    entry.width = info->width;
    entry.height = info->height;
    entry.thumb = ComputeThumbnail(info->width, info->height);
    QImage picture(QString::fromStdString(*name));
    // A picture whose size is readable but whose pixels will not load is still listed; Thumbnail
    // then has nothing new to return for it. The scaling ignores the aspect ratio because
    // ComputeThumbnail already kept it, and the window's offsets rely on exactly this size.
    if (!picture.isNull())
        m_thumbnails[*name] =
            picture.scaled(entry.thumb.width, entry.thumb.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_list.Add(std::move(entry));
    return AddResult::Added;
}

QImage AlbumSession::Thumbnail(int index) const
{
    if (index < 0 || index >= m_list.Count()) return {};
    const auto it = m_thumbnails.find(m_list.Entries()[static_cast<size_t>(index)].path);
    return it == m_thumbnails.end() ? QImage() : it->second;
}

bool AlbumSession::Quit()
{
    // An empty list or one with every picture saved quits without a question.
    if (m_list.AnyUnsaved() && !Ask(kMsgQuitUnsaved)) return false;
    for (const auto& path : m_list.Paths()) RemoveFile(path);
    m_list.Clear();
    m_thumbnails.clear();
    return true;
}

bool AlbumSession::DeleteSelected()
{
    // Checked before asking, so the user is not questioned when nothing is focused.
    if (m_list.FocusedSlot() < 0 || m_list.Count() == 0) return false;
    if (!Ask(kMsgDeletePicture)) return false;
    for (const auto& path : m_list.DeleteSelected()) {
        RemoveFile(path);
        const auto paths = m_list.Paths();
        // The same path can be listed twice, and both entries share one thumbnail; it goes only
        // when no remaining entry uses it.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) m_thumbnails.erase(path);
    }
    return true;
}

void AlbumSession::OpenWithViewer(const std::string& path)
{
    // The callback captures nothing, so a late answer does not depend on this session still
    // existing.
    m_openViewer(path, [](quil::OpenResult result) {
        if (result == quil::OpenResult::Opened) return;
        // Nothing installed that opens documents is not the user's imaging
        // program missing.
        const std::string problem = result == quil::OpenResult::NoOpener ? quil::DocumentOpenerProblem() : "";
        Tell(problem.empty() ? kMsgNoViewer : problem.c_str());
    });
}

void AlbumSession::SetWallpaper()
{
    const auto focused = m_list.FocusedEntry();
    if (!focused) {
        Tell(kMsgChoosePictureFirst);
        return;
    }
    const std::filesystem::path source = m_list.Entries()[static_cast<size_t>(*focused)].path;
    if (!ImageLibrary::ReadInfo(source)) {
        Tell(kMsgLoadFailed);
        return;
    }
    if (!Ask(kMsgSetWallpaper)) return;
    // A copy of its own, never the snapshot's file: Turn Off deletes every
    // listed snapshot, and the desktop still shows its wallpaper after that.
    const std::filesystem::path target = WallpaperPath(m_wallpaperFolder, source);
    // A fresh account may have no pictures folder yet.
    quil::MakeFolder(m_wallpaperFolder);
    if (!ImageLibrary::SaveAsBmp(source, target)) {
        Tell(kMsgSaveFailed);
        return;
    }
    if (!m_setWallpaper(target)) {
        char text[600];
        std::snprintf(text, sizeof text, kMsgNoWallpaperSetter, target.string().c_str());
        Tell(text);
    }
}

bool AlbumSession::SaveFocusedAs(const std::string& fileName, ImageFormat format, int depthIndex, PixelSize newSize)
{
    const auto focused = m_list.FocusedEntry();
    if (!focused) return false;
    const std::filesystem::path target = SaveFileName(fileName.substr(0, 256), format);
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) {
        if (!Ask(kMsgFileExists)) return false;
    } else if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    SnapshotEntry& entry = m_list.Entry(*focused);
    entry.savedPath = target.string();
    const ImageLibrary::SaveRequest request{format, SavesTrueColour(format, depthIndex), newSize};
    if (!ImageLibrary::Save(entry.path, target, request)) {
        Tell(kMsgSaveFailed);
        return false;
    }
    // Reached only after a successful write; Quit asks its question while any entry still has this
    // false.
    entry.saved = true;
    return true;
}

bool AlbumSession::SetDesktopWallpaper(const std::filesystem::path& file)
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) return false;
    // The setting takes a file URI, and a relative path would lose its meaning outside this
    // process, so the path is made absolute first.
    const QString uri =
        QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(file).string())).toString();
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // execute waits for the program to end and gives a negative value when it cannot start or
    // crashes, so this one test covers every failure.
    if (QProcess::execute(gsettings, {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), uri}) != 0)
        return false;
    // Newer desktops keep a second picture for their dark style.
    QProcess::execute(gsettings, {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), uri});
    return true;
}

}  // namespace quil::album
