/*
 * Turns a grabbed frame into a bitmap file on disk and paces the pictures that follow it.
 * WriteSnapshot checks the grab, picks a free name, builds the file in memory, writes it and then
 * records its path in the settings. SnapshotSequence takes no pictures itself: the caller starts
 * it after the first one, polls it, and reports each picture through Taken, since Poll changes
 * neither the count nor the time of the last picture.
 */
#include "tv/mainwnd/snapshot.h"

#include "common/inifiles.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tv/mainwnd/capturesettings.h"

#include <cstdio>
#include <system_error>

namespace {

void Put16(std::vector<BYTE>& out, std::size_t at, unsigned value)
{
    out[at] = static_cast<BYTE>(value & 0xFF);
    out[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

// Low byte first, as bitmap headers require: 54 is stored as the bytes 54, 0, 0, 0.
void Put32(std::vector<BYTE>& out, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<BYTE> MakeBitmapFile(const BYTE* pixels, int width, int height)
{
    const std::size_t imageBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // Zero-filled, so header fields not set below stay 0, which stands for no compression and no
    // palette.
    std::vector<BYTE> file(kBitmapHeaderBytes + imageBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, static_cast<std::uint32_t>(imageBytes + kBitmapHeaderBytes));
    Put32(file, 10, kBitmapHeaderBytes);
    Put32(file, 14, 40);
    Put32(file, 18, static_cast<std::uint32_t>(width));
    // A positive height marks the rows as bottom-up, matching the order of the pixels passed in.
    Put32(file, 22, static_cast<std::uint32_t>(height));
    Put16(file, 26, 1);
    Put16(file, 28, 24);
    Put32(file, 34, static_cast<std::uint32_t>(imageBytes));
    std::copy(pixels, pixels + imageBytes, file.begin() + kBitmapHeaderBytes);
    return file;
}

std::string SnapshotName(const std::tm& t)
{
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d.bmp", t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return name;
}

std::filesystem::path SnapshotPath(const std::string& folder, const std::tm& localTime)
{
    std::string name = SnapshotName(localTime);
    std::filesystem::path path = quil::FromWindowsPath(folder + name);
    std::error_code error;
    const std::string stem = name.substr(0, name.size() - 4);
    // With an error code, exists() returns false on failure instead of throwing, so the loop ends
    // there too. If 05143007.bmp is taken, 05143007-2.bmp is tried next.
    for (int n = 2; std::filesystem::exists(path, error); ++n)
        path = quil::FromWindowsPath(folder + stem + "-" + std::to_string(n) + ".bmp");
    return path;
}

SnapshotResult WriteSnapshot(const StillGrabber& grab, const std::tm& localTime, std::string* path)
{
    std::vector<BYTE> pixels;
    int width = 0;
    int height = 0;
    // The size check matters because MakeBitmapFile reads width * height * 3 bytes without knowing
    // the buffer's length.
    if (!grab || !grab(pixels, &width, &height) || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return SnapshotResult::GrabFailed;
    const std::string folder = SnapshotFolder();
    // The programs' snapshot folder is made when the first picture needs it;
    // a folder the user chose is left as it is.
    if (folder == ini::snapshots::SnapDirDefault()) quil::MakeFolder(quil::SnapshotDirectory());
    std::filesystem::path file = SnapshotPath(folder, localTime);
    std::vector<BYTE> bytes = MakeBitmapFile(pixels.data(), width, height);
    if (!quil::WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return SnapshotResult::WriteFailed;
    namespace snap = ini::snapshots;
    // Reached only after a successful write, so a failed one leaves the setting as it was.
    WritePrivateProfileString(snap::kSection, snap::kSnapFile, file.string().c_str(), ini::kSettingsFile);
    if (path) *path = file.string();
    return SnapshotResult::Saved;
}

void SnapshotSequence::Start(int frames, int intervalSeconds, DWORD now, bool albumStarting)
{
    m_nFrames = frames;
    m_dwIntervalMs = intervalSeconds > 0 ? static_cast<DWORD>(intervalSeconds) * 1000 : 0;
    // The first picture already exists, so 3 frames means two more Takes.
    m_nTaken = 1;
    m_dwLastPicture = now;
    m_dwAlbumStart = now;
    m_bAlbumStarting = albumStarting;
    m_bRunning = true;
}

SnapshotSequence::Step SnapshotSequence::Poll(DWORD now, bool albumWindowExists, bool stopRequested)
{
    if (!m_bRunning) return Step::Done;
    if (m_bAlbumStarting) {
        if (albumWindowExists) {
            m_bAlbumStarting = false;
        } else if (now - m_dwAlbumStart >= kAlbumStartWaitMs) {
            m_bRunning = false;
            return Step::Done;
        } else {
            return Step::Wait;
        }
    }
    // Also reached in the same call that first sees the album's window, so a due picture need not
    // wait for another poll.
    if (m_nTaken >= m_nFrames || stopRequested || !albumWindowExists) {
        m_bRunning = false;
        return Step::Done;
    }
    if (now - m_dwLastPicture < m_dwIntervalMs) return Step::Wait;
    return Step::Take;
}

void SnapshotSequence::Taken(DWORD now)
{
    ++m_nTaken;
    // The interval runs from the reported time, so a late picture pushes back the ones after it.
    m_dwLastPicture = now;
}
