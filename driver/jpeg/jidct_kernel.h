// The SIMD inverse DCT, written once over a vector-operations type V so the
// SSE2 (one block per register row) and AVX2 (two blocks side by side) paths
// share it. Every operation is lane-local, so a 256-bit register simply
// carries two independent blocks. Included by one source file per path,
// each compiled for its instruction set; everything here has internal
// linkage so the two compilations never mix.
#pragma once

#include "driver/jpeg/jidct_constants.h"

namespace {

template <class V>
struct IdctKernel {
    using R = typename V::Reg;

    static R K(int a, int b)
    {
        return V::Set32((static_cast<unsigned>(b) << 16) | (static_cast<unsigned>(a) & 0xFFFFu));
    }

    // One pass over 8 registers: element-wise 8-point transforms, rounded
    // by `shift` and saturated to 16 bits (plus `bias` added before that).
    template <int Shift, int Bias>
    static void Pass(R x[8])
    {
        using namespace quil::idct;
        const R round = V::Set32((1 << (Shift - 1)) + (Bias << Shift));
        R out[8];
        for (int half = 0; half < 2; ++half) {
            auto pick = [&](R a, R b) { return half == 0 ? V::UnpackLo16(a, b) : V::UnpackHi16(a, b); };
            const R p04 = pick(x[0], x[4]);
            const R p26 = pick(x[2], x[6]);
            const R p75 = pick(x[7], x[5]);
            const R p31 = pick(x[3], x[1]);
            const R t0 = V::Madd(p04, K(kOne, kOne));
            const R t1 = V::Madd(p04, K(kOne, -kOne));
            const R t2 = V::Madd(p26, K(kE2a, kE2b));
            const R t3 = V::Madd(p26, K(kE3a, kE3b));
            const R e10 = V::Add32(V::Add32(t0, t3), round);
            const R e13 = V::Add32(V::Sub32(t0, t3), round);
            const R e11 = V::Add32(V::Add32(t1, t2), round);
            const R e12 = V::Add32(V::Sub32(t1, t2), round);
            const R o0 = V::Add32(V::Madd(p75, K(kO0[0], kO0[1])), V::Madd(p31, K(kO0[2], kO0[3])));
            const R o1 = V::Add32(V::Madd(p75, K(kO1[0], kO1[1])), V::Madd(p31, K(kO1[2], kO1[3])));
            const R o2 = V::Add32(V::Madd(p75, K(kO2[0], kO2[1])), V::Madd(p31, K(kO2[2], kO2[3])));
            const R o3 = V::Add32(V::Madd(p75, K(kO3[0], kO3[1])), V::Madd(p31, K(kO3[2], kO3[3])));
            R y[8];
            y[0] = V::template Sra32<Shift>(V::Add32(e10, o3));
            y[7] = V::template Sra32<Shift>(V::Sub32(e10, o3));
            y[1] = V::template Sra32<Shift>(V::Add32(e11, o2));
            y[6] = V::template Sra32<Shift>(V::Sub32(e11, o2));
            y[2] = V::template Sra32<Shift>(V::Add32(e12, o1));
            y[5] = V::template Sra32<Shift>(V::Sub32(e12, o1));
            y[3] = V::template Sra32<Shift>(V::Add32(e13, o0));
            y[4] = V::template Sra32<Shift>(V::Sub32(e13, o0));
            for (int k = 0; k < 8; ++k) out[k] = half == 0 ? y[k] : V::Packs32(out[k], y[k]);
        }
        for (int k = 0; k < 8; ++k) x[k] = out[k];
    }

    static void Transpose(R r[8])
    {
        const R a0 = V::UnpackLo16(r[0], r[1]), a1 = V::UnpackHi16(r[0], r[1]);
        const R a2 = V::UnpackLo16(r[2], r[3]), a3 = V::UnpackHi16(r[2], r[3]);
        const R a4 = V::UnpackLo16(r[4], r[5]), a5 = V::UnpackHi16(r[4], r[5]);
        const R a6 = V::UnpackLo16(r[6], r[7]), a7 = V::UnpackHi16(r[6], r[7]);
        const R b0 = V::UnpackLo32(a0, a2), b1 = V::UnpackHi32(a0, a2);
        const R b2 = V::UnpackLo32(a1, a3), b3 = V::UnpackHi32(a1, a3);
        const R b4 = V::UnpackLo32(a4, a6), b5 = V::UnpackHi32(a4, a6);
        const R b6 = V::UnpackLo32(a5, a7), b7 = V::UnpackHi32(a5, a7);
        r[0] = V::UnpackLo64(b0, b4);
        r[1] = V::UnpackHi64(b0, b4);
        r[2] = V::UnpackLo64(b1, b5);
        r[3] = V::UnpackHi64(b1, b5);
        r[4] = V::UnpackLo64(b2, b6);
        r[5] = V::UnpackHi64(b2, b6);
        r[6] = V::UnpackLo64(b3, b7);
        r[7] = V::UnpackHi64(b3, b7);
    }

    // Rows of the coefficient block(s) in, sample rows (16-bit) out.
    static void Run(R x[8])
    {
        using namespace quil::idct;
        Pass<kPass1Shift, 0>(x);
        Transpose(x);
        Pass<kPass2Shift, 128>(x);
        Transpose(x);
    }
};

}  // namespace
