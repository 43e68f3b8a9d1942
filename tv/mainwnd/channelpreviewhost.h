// The viewer's side of the 16-channel preview: stills through the capture
// graph's still grab, the live video moved from cell to cell, tuning through
// the viewer's tuner and the live panel's channel display.
#pragma once

#include "tv/channels/channel_preview_logic.h"

class CViewServices;

class CViewPreviewHost : public IChannelPreviewHost {
public:
    explicit CViewPreviewHost(CViewServices& services) : m_services(services) {}

    bool GrabStill(std::uint8_t* pixels, int width, int height) override;
    void ShowVideoInCell(int cell) override;
    void UpdateChannelDisplay(unsigned char channel) override;
    void TuneChannel(unsigned char channel) override;
    void ClosePreview() override;

private:
    CViewServices& m_services;
};
