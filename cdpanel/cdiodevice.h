// The machine's CD drive through libcdio's audio commands (the drive plays
// the disc to its own audio output). The drive has no seek of its own for
// audio: a seek while stopped keeps a cue that the next play starts from,
// and a seek while paused plays from the target and pauses there at once.
#pragma once

#include "cdpanel/cddevice.h"

#include <memory>

class CdioDevice : public ICdDevice {
public:
    CdioDevice();
    ~CdioDevice() override;

    MciError Open() override;
    MciError Close() override;
    MciError Play(std::optional<DWORD> fromTmsf) override;
    MciError Pause() override;
    MciError Stop() override;
    MciError Seek(DWORD tmsf) override;
    MciError SeekToStart() override;
    MciError SetDoor(bool open) override;
    MciError Status(CdStatusItem item, int track, DWORD* value) override;
    std::string ErrorText(MciError error) override;

private:
    struct Drive;
    std::unique_ptr<Drive> m_drive;
};
