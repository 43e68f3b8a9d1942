// The state and rules of the "Video Source" page: which standard and input
// the device reports, what the user picked, and the requests an apply sends.
#pragma once

#include "proppage/deviceio.h"

#include <optional>

namespace quil::proppage {

enum class StandardButton { Ntsc, Pal, PalM, PalN, Secam };
enum class SourceButton { TvTuner, Composite, SVideo };

// Standard and input codes the page sends and reads.
inline constexpr std::uint32_t kInputComposite = 0xC0;
inline constexpr std::uint32_t kInputTuner = 0xC2;
inline constexpr std::uint32_t kInputSVideo = 0xC5;
inline constexpr std::uint32_t kAudioMuted = 0x43;
inline constexpr std::uint32_t kAudioOn = 0x42;

StandardButton StandardButtonFor(std::uint32_t standard);
std::uint32_t StandardValueOf(StandardButton button);

// The mute choice outlives a page: when the box cannot tell its sound, the
// next page shows what the last apply on the tuner input chose. It starts
// muted.
struct MuteMemory {
    bool muted = true;
};

class VideoSourceForm {
public:
    VideoSourceForm(KsPropertyAccess& device, MuteMemory& memory);

    // Reads the device into the form (the page became active).
    void Refresh();
    // Sends the form to the device (the user applied).
    void Apply();
    // The user clicked a source button.
    void SelectSource(SourceButton source);
    void SetMuteChecked(bool checked) { m_muteChecked = checked; }
    void SelectStandard(StandardButton standard) { m_standard = standard; }

    bool PageEnabled() const { return m_pageEnabled; }
    std::optional<StandardButton> Standard() const { return m_standard; }
    std::optional<SourceButton> Source() const { return m_source; }
    bool MuteEnabled() const { return m_muteEnabled; }
    bool MuteChecked() const { return m_muteChecked; }

private:
    bool ShownMute();

    KsPropertyAccess& m_device;
    MuteMemory& m_memory;
    bool m_pageEnabled = true;
    std::optional<StandardButton> m_standard;
    std::optional<SourceButton> m_source;
    bool m_muteEnabled = false;
    bool m_muteChecked = false;
};

}  // namespace quil::proppage
