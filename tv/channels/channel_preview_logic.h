// The 16-channel preview: a 4 x 4 grid of still pictures filled while the
// tuner walks through the current group, the live video in one cell, and
// the selection the user moves to pick a channel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

class CTVTuner;

inline constexpr int kPreviewCells = 16;
inline constexpr int kPreviewColumns = 4;
inline constexpr int kPreviewFrameWidth = 320;
inline constexpr int kPreviewFrameHeight = 240;
inline constexpr int kPreviewFrameBytes = kPreviewFrameWidth * kPreviewFrameHeight * 3;
inline constexpr std::uint8_t kPreviewGrey = 192;
inline constexpr DWORD kPreviewTickMs = 200;
// Ticks before the first step of the program's first preview, and between
// every later step: 2.2 s, then 1.2 s.
inline constexpr int kPreviewFirstPeriod = 10;
inline constexpr int kPreviewPeriod = 5;
// The key value by which the preview selects the cell given as its count.
inline constexpr int kPreviewSelectCell = 107;

// What the viewer does for the preview.
class IChannelPreviewHost {
public:
    virtual ~IChannelPreviewHost() = default;
    // Grabs the live video's current frame, 320 x 240 x 24 bits, bottom-up
    // rows; false when no frame came (the cell keeps its picture).
    virtual bool GrabStill(std::uint8_t* pixels, int width, int height) = 0;
    // Moves the live video into a cell's picture area.
    virtual void ShowVideoInCell(int cell) = 0;
    virtual void UpdateChannelDisplay(unsigned char channel) = 0;
    // Tunes the channel the preview ends with (asking for a lock's code).
    virtual void TuneChannel(unsigned char channel) = 0;
    // Closes the preview window and shows the main video again. It is
    // called from the window's own handlers: delete the window later
    // (deleteLater), not inside this call.
    virtual void ClosePreview() = 0;
};

class ChannelPreviewLogic {
public:
    enum class Key { Return, Escape, Left, Right, Up, Down, SelectCell };

    struct Cell {
        int left = 0;
        int top = 0;
        unsigned char channel = 0;
    };

    ChannelPreviewLogic(CTVTuner& tuner, IChannelPreviewHost& host);

    void Open(int screenWidth, int screenHeight);
    bool IsOpen() const { return m_bOpen; }

    // Called by the window's 200 ms timer; a tick counts only once 200 ms
    // went by on the clock. True when it stepped to the next cell.
    bool Poll();
    bool OnTimer();

    // cell: the cell for SelectCell, ignored otherwise.
    void OnKey(Key key, int cell = 0);
    void OnMouseMove(int x, int y);
    void OnDoubleClick(int x, int y);
    void OnRightButton();

    // The cell whose area holds the point, -1 on the window's top or left edge.
    int CellAt(int x, int y) const;

    int Selected() const { return m_nSelected; }
    int LastFramed() const { return s_nLastFramed; }
    int LiveCell() const { return m_nLive; }
    int CellWidth() const { return m_nCellWidth; }
    int CellHeight() const { return m_nCellHeight; }
    const Cell& CellInfo(int cell) const { return m_cells[static_cast<std::size_t>(cell)]; }
    const std::uint8_t* Frame(int cell) const { return m_frames[static_cast<std::size_t>(cell)].data(); }
    unsigned char Chosen() const { return m_nChosen; }
    unsigned char OpeningChannel() const { return m_nOpenChannel; }

    // Program-wide step timing, kept from one opening to the next.
    static int TickCounter() { return s_nTicks; }
    static int TickPeriod() { return s_nPeriod; }
    static void ResetProgramState();

private:
    void Select(int cell);
    void Choose(int cell);
    void Close();

    CTVTuner& m_tuner;
    IChannelPreviewHost& m_host;
    bool m_bOpen = false;
    bool m_bBusy = false;
    int m_nCellWidth = 0;
    int m_nCellHeight = 0;
    std::array<Cell, kPreviewCells> m_cells{};
    std::array<std::vector<std::uint8_t>, kPreviewCells> m_frames;
    int m_nLive = 0;
    unsigned char m_nOpenChannel = 0;
    unsigned char m_nChosen = 0;
    int m_nSelected = 0;
    DWORD m_lastTick = 0;

    static int s_nLastFramed;
    static int s_nTicks;
    static int s_nPeriod;
};
