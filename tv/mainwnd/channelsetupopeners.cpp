#include "tv/mainwnd/channelsetupopeners.h"

#include "common/inifiles.h"
#include "platform/profile.h"
#include "tv/channels/tv_tuner.h"
#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/picturedialogs.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/mainwnd/viewsettings.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/selectskindlg.h"

void CViewChannelSetupOpeners::SetDialogOpen(bool open) { g_bDialogOpen = open ? 1 : 0; }

void CViewChannelSetupOpeners::UpdateChannelDisplay(unsigned char channel)
{
    m_services.UpdateLiveChannelDisplay(channel);
}

void CViewChannelSetupOpeners::RunVideoBufferSetup(QWidget* parent)
{
    CVideoBufferDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted || !dialog.Changed()) return;
    const CaptureSize size = StoredPreviewSize();
    m_services.SetBufferSize(size.width, size.height, true, false);
    m_frame.SetVideoStandard();
}

void CViewChannelSetupOpeners::RunColorAdjust(QWidget* parent)
{
    // The controls act on the running graph; without one there is nothing to adjust.
    CCaptureGraph* graph = m_frame.Graph();
    if (!graph) return;
    CColorAdjustDlg dialog(*graph, parent);
    dialog.exec();
}

void CViewChannelSetupOpeners::RunSelectSkin(QWidget* parent)
{
    CSelectSkinDlg dialog(m_panelHost, parent);
    dialog.exec();
}

void CViewChannelSetupOpeners::RunImageSequenceCapture(QWidget* parent)
{
    CImageSeqCaptureDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return;
    namespace snap = ini::snapshots;
    g_nSnapFrames = ReadSettingInt(snap::kSection, snap::kSnapFrames, snap::kSnapFramesDefault);
    g_nSnapInterval = ReadSettingInt(snap::kSection, snap::kSnapInterval, snap::kSnapIntervalDefault);
}

void RunChannelSetup(CViewFrame& frame, CViewServices& services, IPanelHost& panelHost)
{
    if (!g_pTVTuner || !frame.Tuner()) return;
    CViewChannelSetupOpeners openers(frame, services, panelHost);
    // The dialog runs its own event loop: a close of the viewer meanwhile
    // ends the dialog first and waits for it to unwind. The tuner outlives
    // it: a lost service only makes the box's requests fail meanwhile.
    frame.BeginWork();
    {
        CChannelSetupDlg dialog(*g_pTVTuner, openers);
        dialog.exec();
    }
    frame.EndWork();
}
