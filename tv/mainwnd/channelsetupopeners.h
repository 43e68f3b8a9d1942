// The viewer's side of the Channel Setup dialog: the dialogs of the main
// window it opens (buffer, colour, skin, image sequence), the panels'
// "a dialog is open" flag and the live panel's channel display.
#pragma once

#include "tv/channels/channel_setup_dialog.h"

class CViewFrame;
class CViewServices;
class IPanelHost;

class CViewChannelSetupOpeners : public ChannelSetupOpeners {
public:
    CViewChannelSetupOpeners(CViewFrame& frame, CViewServices& services, IPanelHost& panelHost)
        : m_frame(frame), m_services(services), m_panelHost(panelHost)
    {
    }

    void SetDialogOpen(bool open) override;
    void UpdateChannelDisplay(unsigned char channel) override;
    void RunVideoBufferSetup(QWidget* parent) override;
    void RunColorAdjust(QWidget* parent) override;
    void RunSelectSkin(QWidget* parent) override;
    void RunImageSequenceCapture(QWidget* parent) override;

private:
    CViewFrame& m_frame;
    CViewServices& m_services;
    IPanelHost& m_panelHost;
};

// Opens the Channel Setup dialog on the viewer's tuner and waits for it;
// nothing happens while the viewer has no tuner.
void RunChannelSetup(CViewFrame& frame, CViewServices& services, IPanelHost& panelHost);
