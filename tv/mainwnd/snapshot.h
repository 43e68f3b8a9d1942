// Still pictures of the live video for the album: the 24-bit picture file
// the album reads, its name from the time of day, the writing of one
// snapshot, and the timed sequence of further pictures.
#pragma once

#include "platform/types.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// File header (14 bytes) and picture header (40 bytes) before the pixels.
inline constexpr std::size_t kBitmapHeaderBytes = 54;

// The whole file for a bottom-up 24-bit picture of width x height whose
// rows are width x 3 bytes (the grab's layout; no padding at the sizes used).
std::vector<BYTE> MakeBitmapFile(const BYTE* pixels, int width, int height);

// "DDHHMMSS.bmp" of the local day of the month, hour, minute and second.
std::string SnapshotName(const std::tm& localTime);

// Where the snapshot taken at localTime goes in `folder` (which ends with a
// separator; the name is appended to it). A picture of the same second
// already there keeps its file: the new one gets "-2", "-3"... before
// the extension.
std::filesystem::path SnapshotPath(const std::string& folder, const std::tm& localTime);

// Grabs the frame flowing now: its pixels (bottom-up, blue-green-red) and
// size; false when none could be had.
using StillGrabber = std::function<bool(std::vector<BYTE>& pixels, int* width, int* height)>;

enum class SnapshotResult {
    Saved,
    GrabFailed,   // "Can not pause the video."
    WriteFailed,  // "Can not save the file. Please check your directory."
};

// Grabs one picture, writes it atomically into the snapshot folder and
// names it in SnapFile. *path receives the file written.
SnapshotResult WriteSnapshot(const StillGrabber& grab, const std::tm& localTime, std::string* path);

// The pictures after the first of one snapshot command: SNAPFrame pictures
// in all, SNAPIntervalTime seconds apart, each announced to the album. It
// ends early when the album window goes, a picture fails or a panel asks it
// to stop. After the album was started it first waits, bounded, for the
// album's window.
class SnapshotSequence {
public:
    enum class Step { Wait, Take, Done };

    // Milliseconds the album may take to show its window after its start.
    static constexpr DWORD kAlbumStartWaitMs = 15000;

    // `now` is when the first picture was taken.
    void Start(int frames, int intervalSeconds, DWORD now, bool albumStarting);
    bool IsRunning() const { return m_bRunning; }
    bool IsWaitingForAlbum() const { return m_bRunning && m_bAlbumStarting; }
    // What to do at `now`. Done ends the sequence.
    Step Poll(DWORD now, bool albumWindowExists, bool stopRequested);
    // A further picture was taken (and announced) at `now`.
    void Taken(DWORD now);
    void Stop() { m_bRunning = false; }
    int PicturesTaken() const { return m_nTaken; }

private:
    bool m_bRunning = false;
    bool m_bAlbumStarting = false;
    int m_nFrames = 1;
    DWORD m_dwIntervalMs = 1000;
    int m_nTaken = 0;
    DWORD m_dwLastPicture = 0;
    DWORD m_dwAlbumStart = 0;
};
