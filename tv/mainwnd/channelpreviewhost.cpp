#include "tv/mainwnd/channelpreviewhost.h"

#include "tv/channels/channel_preview.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"

bool CViewPreviewHost::GrabStill(std::uint8_t* pixels, int width, int height)
{
    CViewFrame* frame = m_services.Frame();
    CCaptureGraph* graph = frame ? frame->Graph() : nullptr;
    return graph && graph->GrabStill(pixels, width, height);
}

void CViewPreviewHost::ShowVideoInCell(int cell)
{
    CViewFrame* frame = m_services.Frame();
    CCaptureGraph* graph = frame ? frame->Graph() : nullptr;
    CChPreview* preview = m_services.ChannelPreview();
    if (!graph || !preview) return;
    const QRect area = preview->PictureArea(cell);
    graph->ShowVideo(FALSE);
    graph->SetWindowPosition(area.x(), area.y(), area.width(), area.height());
    graph->ShowVideo(TRUE);
    // The channel numbers sit over the picture area's corner: the picture
    // stays beneath them.
    if (CVideoWidget* video = graph->VideoWidget()) video->lower();
}

void CViewPreviewHost::UpdateChannelDisplay(unsigned char channel) { m_services.UpdateLiveChannelDisplay(channel); }

void CViewPreviewHost::TuneChannel(unsigned char channel)
{
    // A locked channel asks for its code: the full-screen, top-most grid
    // would hide that dialog.
    if (CChPreview* preview = m_services.ChannelPreview()) preview->hide();
    if (CViewFrame* frame = m_services.Frame()) frame->TuneChannel(channel);
}

void CViewPreviewHost::ClosePreview() { m_services.ToggleChannelPreview(); }
