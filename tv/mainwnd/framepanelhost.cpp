/*
 * Carries out what the control panels ask by passing it to the main window, either to the frame
 * itself or to the services around it. Channel recall, names and groups go to the frame's tuner,
 * which is fetched anew for each request and may be absent; queries then return a fallback and
 * commands do nothing. Source numbers are checked here before they are passed on. Nothing is
 * cached, so an answer shows the window's state at the moment of the call.
 */
#include "tv/mainwnd/framepanelhost.h"

#include "hwlib/morvixdll.h"
#include "tv/mainwnd/channelsetupopeners.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/viewframe.h"

int CFramePanelHost::VideoSource() { return m_frame.VideoSource(); }

void CFramePanelHost::SetVideoSource(int source)
{
    // A number outside the range from tuner to S-Video is dropped without notice, and the present
    // source stays. A panel that needs to know the outcome can ask VideoSource afterwards.
    if (source >= kInputTuner && source <= kInputSVideo) m_frame.SetVideoSourceIndex(source);
}

bool CFramePanelHost::IsMuted() { return m_frame.IsMuted() != 0; }
bool CFramePanelHost::IsTopMost() { return m_services.IsTopMost(); }
int CFramePanelHost::TunerStyle() { return m_services.TunerStyle(); }
bool CFramePanelHost::IsPanelVisible() { return m_services.IsPanelVisible(); }
bool CFramePanelHost::IsFrameVisible() { return m_frame.isVisible(); }
void CFramePanelHost::SetStopSnapshots(bool stop) { m_frame.SetStopSnapshots(stop ? 1 : 0); }
bool CFramePanelHost::IsVideoPaused() { return m_frame.IsVideoPaused(); }

void CFramePanelHost::SetVolume(bool up) { m_frame.SetVolume(up ? TRUE : FALSE); }
void CFramePanelHost::VolumeUp() { m_frame.VolumeUp(); }
void CFramePanelHost::VolumeDown() { m_frame.VolumeDown(); }
void CFramePanelHost::SetMute(bool mute) { m_frame.SetMute(mute ? TRUE : FALSE); }
void CFramePanelHost::ToggleMute() { m_frame.ToggleMute(); }

void CFramePanelHost::SetSoundSource(int source)
{
    // Tested before the cast below, so a number outside the range does not reach the hardware as a
    // SoundSource.
    if (source < SOUND_SOURCE_MUTE || source > SOUND_SOURCE_TV) return;
    // Without a hardware object the request is lost; it is not kept for later.
    if (CMorvixdll* hardware = m_frame.Hardware()) hardware->QUIL_SetSoundSource(static_cast<SoundSource>(source));
}

void CFramePanelHost::DrawFrameButton(int id) { m_services.DrawFrameButton(id); }
void CFramePanelHost::DrawFrameStrip() { m_services.RedrawFrameStrip(); }
void CFramePanelHost::ToggleTopMost() { m_frame.ToggleTopMost(); }
RECT CFramePanelHost::GetFrameRect() { return m_frame.GetFrameRect(); }

void CFramePanelHost::MoveFrame(const RECT& outer) { m_services.MoveWindowWithPanel(outer); }

void CFramePanelHost::SaveWindowRect() { m_frame.SaveWindowRect(); }

void CFramePanelHost::ShowFrame(bool show)
{
    // The two directions differ: showing goes through the services, while hiding is a plain hide
    // of the frame.
    if (show)
        m_services.ShowFrameNormal();
    else
        m_frame.hide();
}

void CFramePanelHost::ToggleFrame() { m_services.ToggleFrame(); }
void CFramePanelHost::EnterFullScreen() { m_services.EnterFullScreen(); }
void CFramePanelHost::LeaveFullScreenWindow() { m_services.LeaveFullScreenWindow(); }

void CFramePanelHost::EnterCaptureLayout(bool rebuild, bool keepSize)
{
    m_services.EnterCaptureLayout(rebuild, keepSize);
}

void CFramePanelHost::LeaveCaptureLayout() { m_services.LeaveCaptureLayout(); }

void CFramePanelHost::SetVideoStandard() { m_frame.SetVideoStandard(); }
void CFramePanelHost::ShowOSD(int kind, BYTE value) { m_services.ShowOSD(kind, value); }
void CFramePanelHost::TogglePause() { m_frame.TogglePause(); }
void CFramePanelHost::SnapshotToAlbum() { m_frame.SnapshotToAlbum(); }
void CFramePanelHost::ToggleChannelPreview() { m_services.ToggleChannelPreview(); }
// Passes this object on as the panel host, so the skin dialog opened from Channel Setup works
// through the same host as the panels.
void CFramePanelHost::OpenChannelSetup() { RunChannelSetup(m_frame, m_services, *this); }
void CFramePanelHost::ChangeSkin(const std::string& skinName) { m_services.ChangeSkin(skinName); }
void CFramePanelHost::TuneFm() { m_services.TuneFm(); }
void CFramePanelHost::LaunchCdPanel() { m_services.LaunchCdPanel(); }

void CFramePanelHost::PowerOff() { m_frame.PowerOffFromPanel(); }

BYTE CFramePanelHost::GetCurrentChannel() { return m_frame.GetCurrentChannel(); }

std::string CFramePanelHost::GetCurrentChannelName()
{
    IViewTuner* tuner = m_frame.Tuner();
    // An empty name can therefore mean that there is no tuner.
    return tuner ? tuner->CurrentChannelName() : std::string();
}

// Goes through the frame, as the channel preview's tuning does, and not straight to the tuner as
// RecallChannel does.
void CFramePanelHost::SetChannel(BYTE channel) { m_frame.TuneChannel(channel); }
void CFramePanelHost::ChannelUp() { m_services.ChannelUp(); }
void CFramePanelHost::ChannelDown() { m_services.ChannelDown(); }

void CFramePanelHost::RecallChannel()
{
    if (IViewTuner* tuner = m_frame.Tuner()) tuner->RecallChannel();
}

void CFramePanelHost::SaveGroupChannel() { m_frame.SaveGroupChannel(); }
void CFramePanelHost::RestoreGroupChannel(int group) { m_frame.RestoreGroupChannel(group); }

int CFramePanelHost::GetCurrentGroup()
{
    IViewTuner* tuner = m_frame.Tuner();
    return tuner ? tuner->CurrentGroup() : 0;
}

int CFramePanelHost::GetGroupCount()
{
    IViewTuner* tuner = m_frame.Tuner();
    // Without a tuner a panel still sees two groups: GetCurrentGroup gives 0, and GroupName(0) and
    // GroupName(1) are both empty.
    return tuner ? tuner->GroupCount() : 2;
}

void CFramePanelHost::SelectGroup(int group)
{
    // The group number is passed on unchecked.
    if (IViewTuner* tuner = m_frame.Tuner()) tuner->SelectGroup(group);
}

std::string CFramePanelHost::GroupName(int group)
{
    IViewTuner* tuner = m_frame.Tuner();
    return tuner ? tuner->GroupName(group) : std::string();
}
