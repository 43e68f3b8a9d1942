// The FM radio's receiver on the box's hardware object. Header-only so the
// panels' logic needs no hardware library; the viewer, which owns the
// hardware object, links it.
#pragma once

#include "hwlib/morvixdll.h"
#include "tv/panels/fmtuner.h"

class CMorvixFmReceiver : public IFmReceiver {
public:
    explicit CMorvixFmReceiver(CMorvixdll& board) : m_board(board) {}

    void SetFmTuning(int n, int q) override { m_board.QUIL_SetFMTuning(n, q); }
    void Delay(int units) override { m_board.QUIL_Delay(units); }
    void SetSoundSource(int source) override { m_board.QUIL_SetSoundSource(static_cast<SoundSource>(source)); }
    bool IsFmStereo() override
    {
        int stereo = 0;
        return SUCCEEDED(m_board.QUIL_IsFMStereo(&stereo)) && stereo != 0;
    }
    bool IsFmTuned() override
    {
        int tuned = 0;
        return SUCCEEDED(m_board.QUIL_IsFMTuned(&tuned)) && tuned != 0;
    }

private:
    CMorvixdll& m_board;
};
