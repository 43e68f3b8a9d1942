// Restart intervals: after every interval's MCUs the next marker must be
// the restart marker due, RST0-RST7 in turn.
#include "driver/jpeg/jdecomp.h"

namespace quil {

bool JpegDecoder::ReadResync(BitReader& r)
{
    int code = 0;
    // Whatever is left in the bit buffer is the previous interval's padding.
    const std::size_t at = in_.FindMarker(r.Offset(in_.Data()), &code);
    if (code == 0xD0 + nextRestart_) {
        nextRestart_ = (nextRestart_ + 1) & 7;
        r.Open(in_.Data(), in_.Length(), at + 2);
        for (int i = 0; i < scanCount_; ++i) scan_[i].prediction = 0;
        return true;
    }
    if (code >= 0xD0 && code <= 0xD7) return Fail(JpegError::RestartNumber);
    if (at >= in_.Length()) return Fail(JpegError::Truncated);
    return Fail(JpegError::MarkerInScan);
}

void JpegDecoder::ResetCodec()
{
    error_ = JpegError::None;
    endOfImage_ = true;
    haveFrame_ = false;
    scanned_ = false;
    awaitingDnl_ = false;
    precision_ = height_ = width_ = 0;
    restartInterval_ = 0;
    nextRestart_ = 0;
    componentCount_ = 0;
    scanCount_ = 0;
    components_ = {};
    scan_ = {};
}

}  // namespace quil
