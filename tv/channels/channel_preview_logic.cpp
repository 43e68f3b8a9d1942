/*
 * Walks the tuner through the cells of a grid, keeping a still of each channel it leaves. Poll
 * turns clock time into ticks, and OnTimer counts them until a step is due. Keys and the mouse
 * move the selection or end the preview through Choose or Close. Open must run first, as it sizes
 * the frames that the walk writes into.
 */
#include "tv/channels/channel_preview_logic.h"

#include "tv/channels/tv_tuner.h"

// Static, so the tick count and period carry over from one opening to the next until
// ResetProgramState runs.
int ChannelPreviewLogic::s_nLastFramed = 0;
int ChannelPreviewLogic::s_nTicks = 0;
int ChannelPreviewLogic::s_nPeriod = kPreviewFirstPeriod;

void ChannelPreviewLogic::ResetProgramState()
{
    s_nLastFramed = 0;
    s_nTicks = 0;
    s_nPeriod = kPreviewFirstPeriod;
}

ChannelPreviewLogic::ChannelPreviewLogic(CTVTuner& tuner, IChannelPreviewHost& host) : m_tuner(tuner), m_host(host) {}

void ChannelPreviewLogic::Open(int screenWidth, int screenHeight)
{
    m_nCellWidth = screenWidth / kPreviewColumns;
    // The grid is square, so the column count divides the height as well.
    m_nCellHeight = screenHeight / kPreviewColumns;
    for (int i = 0; i < kPreviewCells; ++i) {
        Cell& cell = m_cells[static_cast<std::size_t>(i)];
        cell.left = (i % kPreviewColumns) * m_nCellWidth;
        cell.top = (i / kPreviewColumns) * m_nCellHeight;
        cell.channel = 0;
        m_frames[static_cast<std::size_t>(i)].assign(kPreviewFrameBytes, kPreviewGrey);
    }
    m_nLive = 0;
    m_nChosen = 0;
    m_bBusy = false;
    // The frame starts on the first cell at every opening, where the
    // selection starts; a frame left elsewhere would mark the wrong cell.
    m_nSelected = 0;
    s_nLastFramed = 0;
    // Kept so that closing without a choice can tune back to it.
    m_nOpenChannel = m_tuner.GetCurrentChannel();
    m_cells[0].channel = m_nOpenChannel;
    m_lastTick = quil::CurrentClock().TickCount();
    m_bOpen = true;
    m_host.ShowVideoInCell(0);
}

bool ChannelPreviewLogic::Poll()
{
    if (!m_bOpen) return false;
    const DWORD now = quil::CurrentClock().TickCount();
    // Unsigned subtraction stays right when the tick counter wraps past zero.
    const DWORD elapsed = now - m_lastTick;
    if (elapsed < kPreviewTickMs) return false;
    // The next tick is due one period after this one was due, not after it
    // arrived: a tick handled a little late (behind a still grab) must not
    // make the punctual one after it look early and be dropped. Far behind,
    // the count starts again from now.
    m_lastTick = elapsed < 2 * kPreviewTickMs ? m_lastTick + kPreviewTickMs : now;
    return OnTimer();
}

bool ChannelPreviewLogic::OnTimer()
{
    if (!m_bOpen || m_bBusy) return false;
    // The step comes on the tick after the count reaches the period: a period of 5 steps on the
    // sixth tick.
    if (s_nTicks != s_nPeriod) {
        ++s_nTicks;
        return false;
    }
    s_nTicks = 0;
    s_nPeriod = kPreviewPeriod;
    // Makes a tick that arrives during these calls return at once.
    m_bBusy = true;
    // Grabbed before ChannelUp, or the still would show the next channel in the old cell.
    m_host.GrabStill(m_frames[static_cast<std::size_t>(m_nLive)].data(), kPreviewFrameWidth, kPreviewFrameHeight);
    m_nLive = (m_nLive + 1) % kPreviewCells;
    m_tuner.ChannelUp();
    m_cells[static_cast<std::size_t>(m_nLive)].channel = m_tuner.GetCurrentChannel();
    m_host.ShowVideoInCell(m_nLive);
    m_bBusy = false;
    return true;
}

void ChannelPreviewLogic::Select(int cell)
{
    if (cell < 0 || cell >= kPreviewCells) return;
    m_nSelected = cell;
    s_nLastFramed = cell;
}

void ChannelPreviewLogic::OnKey(Key key, int cell)
{
    if (!m_bOpen) return;
    m_bBusy = true;
    const int column = m_nSelected % kPreviewColumns;
    const int row = m_nSelected / kPreviewColumns;
    switch (key) {
    case Key::Return:
    // Escape picks the selected cell just as Return does.
    case Key::Escape: Choose(m_nSelected); break;
    case Key::Left:
        if (column > 0) Select(m_nSelected - 1);
        break;
    case Key::Right:
        if (column < kPreviewColumns - 1) Select(m_nSelected + 1);
        break;
    case Key::Up:
        if (row > 0) Select(m_nSelected - kPreviewColumns);
        break;
    case Key::Down:
        if (row < kPreviewColumns - 1) Select(m_nSelected + kPreviewColumns);
        break;
    case Key::SelectCell:
        // Skips moves within the framed cell.
        if (cell != s_nLastFramed) Select(cell);
        break;
    }
    m_bBusy = false;
}

int ChannelPreviewLogic::CellAt(int x, int y) const
{
    // Going backwards, the first cell starting left of and above the point is the one containing
    // it. With 256 by 192 cells, (300, 200) gives cell 5. A point at x = 0 or y = 0 matches none
    // and gives -1.
    for (int i = kPreviewCells - 1; i >= 0; --i) {
        const Cell& cell = m_cells[static_cast<std::size_t>(i)];
        if (cell.left < x && cell.top < y) return i;
    }
    return -1;
}

void ChannelPreviewLogic::OnMouseMove(int x, int y)
{
    const int cell = CellAt(x, y);
    if (cell >= 0) OnKey(Key::SelectCell, cell);
}

void ChannelPreviewLogic::OnDoubleClick(int x, int y)
{
    if (!m_bOpen) return;
    const int cell = CellAt(x, y);
    if (cell >= 0) {
        Choose(cell);
        return;
    }
    Close();
}

void ChannelPreviewLogic::OnRightButton()
{
    if (m_bOpen) Close();
}

void ChannelPreviewLogic::Choose(int cell)
{
    m_nChosen = m_cells[static_cast<std::size_t>(cell)].channel;
    // A cell not yet visited has channel 0, and Close then returns to the opening channel.
    if (m_nChosen) m_host.UpdateChannelDisplay(m_nChosen);
    Close();
}

void ChannelPreviewLogic::Close()
{
    m_bOpen = false;
    m_host.TuneChannel(m_nChosen ? m_nChosen : m_nOpenChannel);
    m_host.ClosePreview();
    // Swapping with an empty vector releases the memory, which clear() would keep.
    for (auto& frame : m_frames) std::vector<std::uint8_t>().swap(frame);
}
