// The client's side of the service protocol on arbitrary bytes, as a broken
// or hostile service could send them: frames of any size for the stream's
// format and answers of any kind to each request. Never a crash, never a
// frame accepted that a consumer would read past, never an answer reported
// larger than the caller's record.
#include "service/client.h"
#include "service/protocol.h"
#include "service/stream_formats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quil::svc;
    if (size < 2) return 0;
    // The stream's format (one past the table too) and the record length the
    // caller of a property request holds.
    const std::uint32_t formatIndex = data[0] % (kStreamFormats.size() + 1);
    const DWORD length = data[1] % 64;
    MessageReader reader(kMaxServiceBody);
    reader.Feed({data + 2, size - 2});
    Message m;
    MessageReader::Status s;
    while ((s = reader.Next(m)) == MessageReader::Status::Ready || s == MessageReader::Status::Malformed) {
        if (s != MessageReader::Status::Ready) continue;
        if (const auto* frame = std::get_if<FrameMsg>(&m.body); frame && FrameFitsFormat(*frame, formatIndex)) {
            if (formatIndex >= kStreamFormats.size()) std::abort();
            const StreamFormat& format = kStreamFormats[formatIndex];
            if (format.kind != FormatKind::Hjpg && frame->data.size() != RawFrameSize(format)) std::abort();
            if (frame->data.empty()) std::abort();
        }
        std::vector<std::uint8_t> record(length, 0xA5);
        DWORD returned = 0, support = 0;
        ReadPropertyAnswer(m.body, record.data(), length, &returned, &support);
        if (returned > length) std::abort();
        StreamOpenedMsg opened;
        std::string why;
        if (NT_SUCCESS(ReadStreamOpenAnswer(m.body, formatIndex, &opened, &why)) &&
            (formatIndex >= kStreamFormats.size() ||
             opened.width != static_cast<std::uint32_t>(kStreamFormats[formatIndex].width)))
            std::abort();
        ReadDeviceListAnswer(m.body);
        if (auto running = ReadStreamFormatAnswer(m.body); running && *running >= kStreamFormats.size()) std::abort();
    }
    return 0;
}
