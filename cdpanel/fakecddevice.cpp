/*
 * Acts as a CD drive whose whole condition lives in a State that the test also holds, so a test
 * can set up a disc, send commands and read the result directly. Commands write their name to the
 * log before anything can fail, so refused ones are logged too. Transport commands then pass
 * through Ready, and those with a target go through MoveTo, before the mode or position counts as
 * changed. No clock runs here: the position moves on only through Advance.
 */
#include "cdpanel/fakecddevice.h"

MciError FakeCdDevice::Ready() const
{
    // The closed device is tested first, so it reports the invalid name even when the disc is
    // missing as well.
    if (!m_state->open) return MCIERR_INVALID_DEVICE_NAME;
    if (!m_state->mediaPresent || m_state->doorOpen) return MCIERR_DEVICE_NOT_READY;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::MoveTo(DWORD tmsf)
{
    const int track = TmsfTrack(tmsf);
    if (track < 1 || track > static_cast<int>(m_state->trackSeconds.size())) return MCIERR_OUTOFRANGE;
    const int second = TmsfMinute(tmsf) * 60 + TmsfSecond(tmsf);
    // The length itself is still a valid position, meaning the end of the track: in a track of 240
    // s, 240 is accepted and 241 refused. Frames are ignored.
    if (second > m_state->trackSeconds[track - 1]) return MCIERR_OUTOFRANGE;
    m_state->track = track;
    m_state->second = second;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::Open()
{
    m_state->commands.push_back("open");
    if (!m_state->openable) return MCIERR_INVALID_DEVICE_NAME;
    m_state->open = true;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::Close()
{
    m_state->commands.push_back("close");
    m_state->open = false;
    m_state->mode = MCI_MODE_STOP;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::Play(std::optional<DWORD> fromTmsf)
{
    m_state->commands.push_back(fromTmsf ? "play from" : "play");
    if (MciError error = Ready()) return error;
    if (fromTmsf) {
        // A refused target returns before the mode is set, so the disc keeps its earlier mode and
        // position.
        if (MciError error = MoveTo(*fromTmsf)) return error;
    }
    m_state->mode = MCI_MODE_PLAY;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::Pause()
{
    m_state->commands.push_back("pause");
    if (MciError error = Ready()) return error;
    m_state->mode = MCI_MODE_PAUSE;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::Stop()
{
    m_state->commands.push_back("stop");
    if (MciError error = Ready()) return error;
    m_state->mode = MCI_MODE_STOP;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::Seek(DWORD tmsf)
{
    m_state->commands.push_back("seek");
    if (MciError error = Ready()) return error;
    // A seek leaves a paused disc paused and stops a playing one.
    if (m_state->mode == MCI_MODE_PLAY) m_state->mode = MCI_MODE_STOP;
    // The mode is already changed here, so a playing disc ends up stopped even when the target is
    // out of range.
    return MoveTo(tmsf);
}

MciError FakeCdDevice::SeekToStart()
{
    m_state->commands.push_back("seek start");
    if (MciError error = Ready()) return error;
    m_state->track = 1;
    m_state->second = 0;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::SetDoor(bool open)
{
    m_state->commands.push_back(open ? "door open" : "door closed");
    if (!m_state->open) return MCIERR_INVALID_DEVICE_NAME;
    m_state->doorOpen = open;
    if (open)
        m_state->mode = MCI_MODE_OPEN;
    else
        m_state->mode = MCI_MODE_STOP;
    return MCI_NO_ERROR;
}

MciError FakeCdDevice::Status(CdStatusItem item, int track, DWORD* value)
{
    if (!m_state->open) return MCIERR_INVALID_DEVICE_NAME;
    switch (item) {
    // Answered before the Ready check, so asking about an absent disc succeeds with 0 instead of
    // failing. An open door counts as no disc.
    case CdStatusItem::MediaPresent: *value = m_state->mediaPresent && !m_state->doorOpen; return MCI_NO_ERROR;
    case CdStatusItem::Mode: *value = m_state->mode; return MCI_NO_ERROR;
    default: break;
    }
    if (MciError error = Ready()) return error;
    switch (item) {
    case CdStatusItem::TrackCount: *value = static_cast<DWORD>(m_state->trackSeconds.size()); break;
    case CdStatusItem::TrackLength: {
        if (track < 1 || track > static_cast<int>(m_state->trackSeconds.size())) return MCIERR_OUTOFRANGE;
        const int length = m_state->trackSeconds[track - 1];
        *value = MakeMsf(length / 60, length % 60, 0);
        break;
    }
    case CdStatusItem::Position:
        *value = MakeTmsf(m_state->track, m_state->second / 60, m_state->second % 60, 0);
        break;
    default: break;
    }
    return MCI_NO_ERROR;
}

std::string FakeCdDevice::ErrorText(MciError error)
{
    // An error without an entry gives an empty string, which leaves the choice of a fallback text
    // to the caller.
    auto it = m_state->errorTexts.find(error);
    return it == m_state->errorTexts.end() ? std::string() : it->second;
}

void FakeCdDevice::Advance(State& state, int seconds)
{
    if (state.mode != MCI_MODE_PLAY) return;
    state.second += seconds;
    while (state.second > state.trackSeconds[state.track - 1]) {
        if (state.track == static_cast<int>(state.trackSeconds.size())) {
            state.second = state.trackSeconds[state.track - 1];
            state.mode = MCI_MODE_STOP;
            return;
        }
        // Second 240 of a 240 s track still belongs to it, so 241 is second 0 of the next one,
        // hence the extra 1. From 235, ten seconds on give 245, which becomes second 4 of the next
        // track.
        state.second -= state.trackSeconds[state.track - 1] + 1;
        ++state.track;
    }
}
