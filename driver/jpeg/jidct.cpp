// Chooses the inverse DCT path once, from what the processor reports.
#include "driver/jpeg/jidct.h"

namespace quil {

// Asks the processor which inverse DCT paths it can run, picks the fastest of them and maps a path
// to its routine.
bool IdctPathAvailable(IdctPath path)
{
    switch (path) {
    case IdctPath::Plain: return true;
#if defined(__x86_64__) || defined(__i386__)
    case IdctPath::Sse2: return __builtin_cpu_supports("sse2");
    case IdctPath::Avx2: return __builtin_cpu_supports("avx2");
#else
    default: return false;
#endif
    }
    return false;
}

IdctPath BestIdctPath()
{
    // Tested from fastest to slowest; the static keeps the result, so later calls skip the tests.
    static const IdctPath best = IdctPathAvailable(IdctPath::Avx2)   ? IdctPath::Avx2
                                 : IdctPathAvailable(IdctPath::Sse2) ? IdctPath::Sse2
                                                                     : IdctPath::Plain;
    return best;
}

IdctBlocksFn IdctRoutine(IdctPath path)
{
    // An unavailable path falls back to the plain routine, so a caller may request any path.
    if (!IdctPathAvailable(path)) return IdctBlocksPlain;
    switch (path) {
#if defined(__x86_64__) || defined(__i386__)
    case IdctPath::Sse2: return IdctBlocksSse2;
    case IdctPath::Avx2: return IdctBlocksAvx2;
#endif
    default: return IdctBlocksPlain;
    }
}

}  // namespace quil
