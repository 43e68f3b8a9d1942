// The service's message decoder on arbitrary bytes, split at an arbitrary
// point: never a crash, never a read past the input, and every message it
// accepts encodes back to a message it accepts again.
#include "service/protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quil::svc;
    if (size == 0) return 0;
    std::size_t split = data[0] % (size + 1);
    for (std::uint32_t limit : {kMaxRequestBody, kMaxServiceBody}) {
        MessageReader reader(limit);
        reader.Feed({data, split});
        reader.Feed({data + split, size - split});
        Message m;
        MessageReader::Status s;
        while ((s = reader.Next(m)) == MessageReader::Status::Ready || s == MessageReader::Status::Malformed) {
            if (s != MessageReader::Status::Ready) continue;
            MessageReader again(kMaxServiceBody);
            again.Feed(Encode(m));
            Message back;
            if (again.Next(back) != MessageReader::Status::Ready) std::abort();
        }
    }
    return 0;
}
