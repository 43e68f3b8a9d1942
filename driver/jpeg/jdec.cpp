// Markers and headers outside the entropy-coded data.
#include "driver/jpeg/jdecomp.h"

namespace quil {

namespace {
// Reads JPEG marker segments and holds them against the layout set beforehand, so that scan
// decoding starts only for a frame of the expected size and sampling. DoMarker sends each code to
// its reader: the frame header fills the components and the plane grid, and a scan header ties
// components to tables before JpegDecodeScan runs. endOfImage_, haveFrame_ and awaitingDnl_ carry
// the required order from one segment to the next. JpegReadFrameLayout stands apart and takes size
// and sampling from a raw frame without a decoder.
constexpr int kSOF0 = 0xC0, kDHT = 0xC4, kDAC = 0xCC, kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kDQT = 0xDB, kDNL = 0xDC,
              kDRI = 0xDD;
}  // namespace

// Running out of data gives -1 without recording an error here; a byte other than 0xFF gives -1
// and records BadMarker.
int JpegDecoder::NextMarker()
{
    const int b = in_.bgetc();
    if (in_.Overrun()) return -1;
    if (b != 0xFF) {
        Fail(JpegError::BadMarker);
        return -1;
    }
    int code;
    // A marker may be preceded by extra 0xFF fill bytes: FF FF D8 yields D8.
    do {
        code = in_.bgetc();
    } while (code == 0xFF && !in_.Overrun());
    if (in_.Overrun()) return -1;
    return code;
}

bool JpegDecoder::SkipSegment()
{
    const int length = in_.bgetw();
    // The length counts its own two bytes, so 16 skips 14 more. Below 2 the subtraction would go
    // negative and become a huge size.
    if (length < 2) return Fail(JpegError::BadHeader);
    in_.Skip(static_cast<std::size_t>(length - 2));
    return !in_.Overrun() || Fail(JpegError::Truncated);
}

bool JpegDecoder::DoMarker(int code)
{
    if (code == kSOI) {
        // Only the first marker of a frame may be SOI.
        if (!endOfImage_) return Fail(JpegError::BadMarker);
        endOfImage_ = false;
        return true;
    }
    if (endOfImage_) return Fail(JpegError::BadMarker);  // no SOI yet
    if (code == kSOF0) return ReadSof();
    if (code == kDRI) return ReadDri();
    if (code == kDNL) return ReadDnl();
    if (code == kSOS) return ReadSos() && JpegDecodeScan();
    // Restart markers have no length field, so there is nothing to skip.
    if (code >= 0xD0 && code <= 0xD7) return true;
    if (code >= 0xE0) return SkipSegment();  // APPn, COM and the rest
    // Tables inside the frame are read only when acceptTables_ allows it; otherwise they fail with
    // TableInFrame on the next line.
    if ((code == kDHT || code == kDQT) && acceptTables_) return ReadTableSegment(code);
    if (code == kDHT || code == kDQT || code == kDAC) return Fail(JpegError::TableInFrame);
    return Fail(JpegError::BadMarker);
}

bool JpegDecoder::ReadTableSegment(int code)
{
    // The reader stands just past the marker code, so two bytes back is the marker's 0xFF. The
    // table readers want the segment from there.
    const std::size_t start = in_.mrtell() - 2;
    const int length = in_.bgetw();
    if (in_.Overrun()) return Fail(JpegError::Truncated);
    // With the marker at 2 and a length of 132, the segment ends at 136, which must not exceed the
    // data.
    if (length < 2 || start + 2 + static_cast<std::size_t>(length) > in_.Length()) return Fail(JpegError::BadHeader);
    const BYTE* segment = in_.Data() + start;
    const std::size_t size = 2 + static_cast<std::size_t>(length);
    const bool ok = code == kDQT ? JpegReadDqt(segment, size) : JpegReadDht(segment, size);
    if (!ok) return Fail(JpegError::BadHeader);
    // The table readers worked on the memory directly, so the reader still stands after the length
    // field and has to be moved on.
    in_.Seek(start + size);
    return true;
}

// Walks the segments from just after the start marker to the first baseline frame header. The
// layout is written only when the answer is true.
bool JpegReadFrameLayout(const BYTE* frame, std::size_t length, JpegFrameLayout* layout)
{
    std::size_t p = 2;
    if (!frame || length < 4 || frame[0] != 0xFF || frame[1] != kSOI) return false;
    while (p + 4 <= length) {
        if (frame[p] != 0xFF) return false;
        const int code = frame[p + 1];
        if (code == 0xFF) {
            ++p;
            continue;
        }
        const std::size_t segLength = static_cast<std::size_t>(frame[p + 2] << 8 | frame[p + 3]);
        // Neither a scan nor the end of the image may come before the frame header.
        if (code == kSOS || code == kEOI) return false;
        if (code == kSOF0) {
            // 11 bytes cover the length field, the six fixed bytes and the first component, which
            // is as far as the reads below go.
            if (segLength < 11 || p + 2 + segLength > length) return false;
            const BYTE* sof = frame + p + 4;
            layout->lines = sof[1] << 8 | sof[2];
            layout->width = sof[3] << 8 | sof[4];
            // The low four bits are the first component's vertical sampling: 0x21 gives 4:2:2,
            // 0x22 gives 4:2:0.
            layout->chroma = (sof[7] & 15) == 1 ? JpegChroma::Yuv422 : JpegChroma::Yuv420;
            return true;
        }
        p += 2 + segLength;
    }
    return false;
}

bool JpegDecoder::ReadSof()
{
    if (haveFrame_) return Fail(JpegError::BadHeader);
    const int length = in_.bgetw();
    precision_ = in_.bgetc();
    height_ = in_.bgetw();
    width_ = in_.bgetw();
    componentCount_ = in_.bgetc();
    if (in_.Overrun()) return Fail(JpegError::Truncated);
    if (componentCount_ != 3) return Fail(JpegError::LayoutMismatch);
    // Three components make exactly 17 bytes.
    if (length != 8 + 3 * componentCount_) return Fail(JpegError::BadHeader);
    for (int i = 0; i < componentCount_; ++i) {
        Component& c = components_[i];
        c = Component{};
        c.id = in_.bgetc();
        const int hv = in_.bgetc();
        c.h = hv >> 4;
        c.v = hv & 15;
        c.tq = in_.bgetc();
    }
    if (in_.Overrun()) return Fail(JpegError::Truncated);
    haveFrame_ = true;
    return MakeConsistentFrameSize();
}

// Checks the frame header against the layout and computes the planes and
// the MCU grid. Only frames whose planes are tiled by whole MCUs pass, so
// every block lands inside its plane.
bool JpegDecoder::MakeConsistentFrameSize()
{
    if (precision_ != 8 || width_ != layout_.width) return Fail(JpegError::LayoutMismatch);
    // Zero lines means a DNL segment supplies the count later. The planes are sized from the
    // layout's lines, so they need not wait for it.
    if (height_ == 0) {
        awaitingDnl_ = true;
    } else if (height_ != layout_.lines) {
        return Fail(JpegError::LayoutMismatch);
    }
    const int wantV = layout_.chroma == JpegChroma::Yuv420 ? 2 : 1;
    for (int i = 0; i < componentCount_; ++i) {
        const Component& c = components_[i];
        const bool luma = i == 0;
        // Luma must be sampled 2x2 for 4:2:0 or 2x1 for 4:2:2, and both chroma components 1x1.
        if (c.id > 15 || c.h != (luma ? 2 : 1) || c.v != (luma ? wantV : 1)) return Fail(JpegError::LayoutMismatch);
        for (int j = 0; j < i; ++j) {
            if (components_[j].id == c.id) return Fail(JpegError::LayoutMismatch);
        }
        // The range test comes first because tq indexes the table arrays, here and again in
        // ReadSos.
        if (c.tq > 15 || !quantDefined_[c.tq]) return Fail(JpegError::NoTables);
    }
    hmax_ = 2;
    vmax_ = wantV;
    const int lines = layout_.lines;
    // An MCU is 16x16 pixels for 4:2:0 and 16x8 for 4:2:2. So 120 lines pass as 4:2:2 but fail as
    // 4:2:0, where 8 lines would be left over.
    if (width_ <= 0 || lines <= 0 || width_ % (8 * hmax_) != 0 || lines % (8 * vmax_) != 0) {
        return Fail(JpegError::LayoutMismatch);
    }
    std::size_t offset = 0;
    for (int i = 0; i < componentCount_; ++i) {
        Component& c = components_[i];
        // The planes lie one after another: 320x240 in 4:2:0 puts luma at 0 (76800 bytes) and
        // chroma, 19200 bytes each, at 76800 and 96000, 115200 in all.
        c.planeWidth = width_ * c.h / hmax_;
        c.planeHeight = lines * c.v / vmax_;
        c.offset = offset;
        offset += static_cast<std::size_t>(c.planeWidth) * static_cast<std::size_t>(c.planeHeight);
    }
    if (offset > outSize_) return Fail(JpegError::BufferTooSmall);
    mcusPerRow_ = width_ / (8 * hmax_);
    mcuRows_ = lines / (8 * vmax_);
    return true;
}

bool JpegDecoder::ReadDri()
{
    const int length = in_.bgetw();
    const int interval = in_.bgetw();
    if (in_.Overrun()) return Fail(JpegError::Truncated);
    if (length != 4) return Fail(JpegError::BadHeader);
    restartInterval_ = interval;
    return true;
}

bool JpegDecoder::ReadDnl()
{
    const int length = in_.bgetw();
    const int lines = in_.bgetw();
    if (in_.Overrun()) return Fail(JpegError::Truncated);
    if (length != 4) return Fail(JpegError::BadHeader);
    // The count must match the layout, and also the frame header where that gave one; a DNL before
    // the frame header is refused.
    if (!haveFrame_ || lines != layout_.lines || (height_ != 0 && height_ != lines)) {
        return Fail(JpegError::LayoutMismatch);
    }
    height_ = lines;
    awaitingDnl_ = false;
    return true;
}

bool JpegDecoder::ReadSos()
{
    if (!haveFrame_) return Fail(JpegError::BadHeader);
    const int length = in_.bgetw();
    scanCount_ = in_.bgetc();
    if (in_.Overrun()) return Fail(JpegError::Truncated);
    // A scan may carry fewer components than the frame. With all three the length is 12.
    if (scanCount_ < 1 || scanCount_ > componentCount_ || length != 6 + 2 * scanCount_) {
        return Fail(JpegError::BadHeader);
    }
    for (int i = 0; i < scanCount_; ++i) {
        const int id = in_.bgetc();
        const int tables = in_.bgetc();
        int index = -1;
        for (int c = 0; c < componentCount_; ++c) {
            if (components_[c].id == id) index = c;
        }
        if (index < 0) return Fail(JpegError::LayoutMismatch);
        for (int j = 0; j < i; ++j) {
            // A component may appear only once in a scan.
            if (scan_[j].index == index) return Fail(JpegError::BadHeader);
        }
        const int td = tables >> 4, ta = tables & 15;
        if (!dcTables_[td].defined || !acTables_[ta].defined) return Fail(JpegError::NoTables);
        ScanComponent& sc = scan_[i];
        sc.index = index;
        sc.dc = &dcTables_[td];
        sc.ac = &acTables_[ta];
        // The table index was checked with the frame header, so it needs no second test here.
        sc.quant = quant_[components_[index].tq].data();
        // DC values are coded as differences, and each scan starts again from 0.
        sc.prediction = 0;
    }
    // Spectral selection and successive approximation: read, not used.
    in_.bgetc();
    in_.bgetc();
    in_.bgetc();
    if (in_.Overrun()) return Fail(JpegError::Truncated);
    // A DNL frame's lines are only known from the first scan.
    if (awaitingDnl_ && scanned_) return Fail(JpegError::LayoutMismatch);
    return true;
}

}  // namespace quil
