/*
 * Turns raw input such as clicks, digits, keys, timer ticks and pointer positions into decisions,
 * and leaves the effects to the interfaces and callers handed in. A digit goes through AddDigit,
 * which may close the entry, and Commit reports a channel only once the entry timer is cleared.
 * Key presses share one repeat counter that a key release resets. The frame buttons work on an int
 * owned elsewhere, so other code can change the press state between calls. A release leaves that
 * state held until ActionDone or another call moves it on.
 */
#include "tv/mainwnd/viewlogic.h"

#include "platform/clock.h"

#include <algorithm>

namespace {

// Indexed by level, quietest first. Neighbouring levels can share a value (10 and 11 both give
// 12), so a level can't be recovered from its attenuation.
constexpr std::array<int, kVolumeLevels> kAttenuation{63, 48, 40, 32, 28, 24, 20, 16, 15, 14, 12, 12, 11, 10,
                                                      8,  8,  7,  7,  6,  6,  5,  5,  4,  4,  3,  2,  1,  0};

int ClampLevel(int level) { return std::clamp(level, 0, kVolumeLevels - 1); }

RECT Rect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace

int VolumeAttenuation(int level) { return kAttenuation[ClampLevel(level)]; }

int VolumeLevel::Step(bool up)
{
    // The inner clamp makes a step from an out-of-range level count: 40 down becomes 27, then 26.
    // With the outer clamp alone it would stop at 27.
    m_level = ClampLevel(ClampLevel(m_level) + (up ? 1 : -1));
    return kAttenuation[m_level];
}

int VolumeLevel::ButtonStep(bool up)
{
    // May leave the range for a moment; Step clamps before it moves. Level 10 up goes to 11, then
    // 12, and returns 11; 27 up stays at 27.
    m_level += up ? 1 : -1;
    return Step(up);
}

int VolumeLevel::Attenuation() const { return kAttenuation[ClampLevel(m_level)]; }

CClickTimer g_ClickTimer;

BOOL CClickTimer::IsRepeat(UINT flag)
{
    DWORD now = quil::timeGetTime();
    if (m_lastClick == 0) {
        // Zero means no click is stored, so a clock reading of 0 is kept as 1.
        m_lastClick = now ? now : 1;
        return FALSE;
    }
    if (flag != 1) {
        m_lastClick = 0;
        return FALSE;
    }
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps. A repeat
    // doesn't move the stored time, so a third click is still measured from the first.
    if (now - m_lastClick > 300) {
        m_lastClick = now ? now : 1;
        return FALSE;
    }
    return TRUE;
}

void ChannelNumberEntry::AddDigit(int digit)
{
    // Only the first digit starts the timer; later digits don't extend the three seconds.
    if (m_nDigitCount == 0 && m_nDigitTimer == 0) {
        m_timers.SetTimer(kDigitEntryTimer, kDigitEntryMs);
        m_nDigitTimer = kDigitEntryTimer;
    }
    ++m_nDigitCount;
    if (m_nDigitCount == 1) {
        m_nDigitValue = digit;
    } else if (m_nDigitCount == 2) {
        // A first digit of 2 to 9 can't begin a three-digit channel up to 125, so the second digit
        // ends the entry. After 0 or 1 it stays open: 1, 2, 5 gives 1, 12, then 125.
        if (m_nDigitValue >= 2) Complete();
        m_nDigitValue = m_nDigitValue * 10 + digit;
    } else {
        Complete();
        m_nDigitValue = m_nDigitValue * 10 + digit;
    }
}

void ChannelNumberEntry::Complete()
{
    // The value is left alone, because AddDigit still appends to it and Commit reads it
    // afterwards.
    m_nDigitCount = 0;
    if (m_nDigitTimer) m_timers.KillTimer(m_nDigitTimer);
    m_nDigitTimer = 0;
}

bool ChannelNumberEntry::Commit(BYTE* channel) const
{
    if (m_nDigitTimer != 0) return false;
    *channel = static_cast<BYTE>(m_nDigitValue);
    return true;
}

bool ChannelNumberEntry::OnTimer()
{
    // Read before Complete clears both fields.
    bool open = m_nDigitTimer != 0 || m_nDigitCount != 0;
    // The timer is over before the commit, or the commit would wait for it.
    Complete();
    m_timers.KillTimer(kDigitEntryTimer);
    return open;
}

void GroupChannelMemory::Save(int group, int channel)
{
    if (group < 0 || group >= kChannelGroups) return;
    m_aGroupChannel[group] = channel;
}

int GroupChannelMemory::Restore(int group, int currentChannel, const std::function<bool(int)>& isMember)
{
    if (group < 0 || group >= kChannelGroups) return 0;
    int saved = m_aGroupChannel[group];
    // A remembered channel is returned without asking isMember again.
    if (saved >= 1 && saved <= kMaxChannel) return saved;
    int channel = currentChannel;
    if (!isMember(channel)) {
        for (int c = 1; c <= kMaxChannel; ++c) {
            if (isMember(c)) {
                channel = c;
                break;
            }
        }
    }
    // If the search finds no member, the current channel is what gets stored and returned.
    m_aGroupChannel[group] = channel;
    return channel;
}

int GroupChannelMemory::Entry(int group) const
{
    return group >= 0 && group < kChannelGroups ? m_aGroupChannel[group] : 0;
}

std::array<FramePiece, 8> FramePieces(int w, int h)
{
    // Corners keep their size and the stretched pieces fill the rest: 106 + (w - 179) + 73 = w
    // along the top, 67 + (w - 280) + 213 = w along the bottom. The stretched widths and heights
    // stay positive only for w above 280 and h above 56.
    return {{
        {Rect(0, 0, 106, 30), Rect(0, 0, 106, 30), false},
        {Rect(w - 73, 0, 73, 30), Rect(455, 0, 73, 30), false},
        {Rect(106, 0, w - 179, 30), Rect(111, 0, 244, 30), true},
        {Rect(0, h - 30, 67, 30), Rect(0, 394, 67, 30), false},
        {Rect(w - 213, h - 30, 213, 30), Rect(315, 394, 213, 30), false},
        {Rect(67, h - 30, w - 280, 30), Rect(67, 394, 248, 30), true},
        {Rect(0, 26, 22, h - 56), Rect(0, 26, 22, 368), true},
        {Rect(w - 23, 26, 23, h - 56), Rect(505, 26, 23, 369), true},
    }};
}

RECT VideoRect(int w, int h, bool frameShown) { return frameShown ? Rect(22, 31, w - 44, h - 63) : Rect(0, 0, w, h); }

bool ViewKeyHandler::Once()
{
    if (m_nKeyRepeat != 0) return false;
    m_nKeyRepeat = 1;
    return true;
}

void ViewKeyHandler::OnKeyDown(UINT key)
{
    if (key == viewkey::Left || key == viewkey::Right) {
        bool up = key == viewkey::Right;
        // Auto-repeat steps the volume on the first, fourth and seventh key-down, and so on.
        if (m_nKeyRepeat % 3 == 0) {
            m_actions.StepVolume(up);
            Press(up ? BTN_VOLUME_UP : BTN_VOLUME_DOWN);
            m_actions.ShowOSD(OSD_VOLUME);
        }
        ++m_nKeyRepeat;
        return;
    }
    if (key == viewkey::Up || key == viewkey::Down) {
        // The input is tested first so that an ignored key doesn't use up the latch.
        if (!m_actions.IsTunerInput() || !Once()) return;
        Press(key == viewkey::Up ? BTN_CHANNEL_UP : BTN_CHANNEL_DOWN);
        if (key == viewkey::Up)
            m_actions.ChannelUp();
        else
            m_actions.ChannelDown();
        m_actions.ShowOSD(OSD_CHANNEL);
        return;
    }
    if ((key >= viewkey::Digit0 && key <= viewkey::Digit0 + 9) ||
        (key >= viewkey::Numpad0 && key <= viewkey::Numpad0 + 9)) {
        if (!Once()) return;
        int digit = static_cast<int>(key >= viewkey::Numpad0 ? key - viewkey::Numpad0 : key - viewkey::Digit0);
        m_actions.DigitEntry(digit);
        // A completed entry reopens the latch without waiting for the key release.
        m_nKeyRepeat = m_actions.CommitDigitEntry() ? 0 : 1;
        return;
    }
    switch (key) {
    case viewkey::F:
        if (m_actions.IsTunerInput() && Once()) m_actions.TogglePause();
        break;
    case viewkey::M:
        if (!Once()) break;
        m_actions.ToggleMute();
        Press(BTN_MUTE);
        m_actions.ShowOSD(OSD_VOLUME);
        break;
    case viewkey::S:
        if (m_actions.IsVideoPaused())
            m_actions.ShowPausedWarning();
        else
            m_actions.SnapshotToAlbum();
        break;
    case viewkey::Escape:
    case viewkey::V: Once(); break;
    case viewkey::F3: m_actions.ShowOSD(OSD_CHANNEL_VOLUME); break;
    case viewkey::F5:
        if (Once()) m_actions.EnterFullScreen();
        break;
    default: break;
    }
}

void ViewKeyHandler::OnKeyUp(UINT /*key*/)
{
    m_actions.ReleaseButtons();
    m_nKeyRepeat = 0;
}

POINT PlaceOnScreen(int left, int top, const std::vector<RECT>& screens)
{
    for (const RECT& screen : screens) {
        // Right and bottom edges are exclusive, and only the corner is tested, so the window may
        // still reach past the screen.
        if (left >= screen.left && left < screen.right && top >= screen.top && top < screen.bottom)
            return POINT{left, top};
    }
    return POINT{100, 100};
}

// ---- frame buttons -----------------------------------------------------------

namespace {

bool IsChannelButton(int button) { return button == BTN_CHANNEL_UP || button == BTN_CHANNEL_DOWN; }

}  // namespace

bool FrameButtons::MoveTo(int hit)
{
    const bool changed = hit != m_hot;
    m_hot = hit;
    if (hit) {
        // A held press stays held while the pointer wanders over the buttons.
        if (m_state != PANEL_BUTTON_HELD) m_state = PANEL_BUTTON_HOVER;
    } else {
        m_state = PANEL_BUTTON_FREE;
    }
    return changed;
}

bool FrameButtons::Leave()
{
    const bool wasHot = m_hot != 0;
    m_hot = 0;
    m_state = PANEL_BUTTON_FREE;
    return wasHot;
}

bool FrameButtons::Press(int hit)
{
    if (!hit) {
        m_state = PANEL_BUTTON_FREE;
        return false;
    }
    m_hot = hit;
    m_state = PANEL_BUTTON_HELD;
    return true;
}

std::optional<int> FrameButtons::Release(int hit, bool tunerInput)
{
    // The button under the pointer at release is the one returned, even if the press began on
    // another.
    if (!hit || m_state != PANEL_BUTTON_HELD) return std::nullopt;
    if (!tunerInput && IsChannelButton(hit)) {
        m_state = PANEL_BUTTON_ACTED;
        return 0;
    }
    return hit;
}

void FrameButtons::ReleaseAll()
{
    m_keyButton = 0;
    m_state = PANEL_BUTTON_FREE;
}

void FrameButtons::ActionDone()
{
    m_keyButton = 0;
    m_state = PANEL_BUTTON_ACTED;
}

std::vector<FrameFace> FrameButtons::Faces(const FrameFaceContext& window) const
{
    const auto shown = [&](int button) { return window.tunerInput || !IsChannelButton(button); };
    const auto hasHoverLook = [&](int button) {
        return FrameButtonFaceOf(button).hoverBitmap != 0 && !(button == BTN_MUTE && window.muted);
    };
    std::vector<FrameFace> faces;
    // While held, the panel button gets its pressed face from the hot-button step below.
    if ((window.panelShown || (m_hot == BTN_PANEL && m_state != PANEL_BUTTON_HELD)) && hasHoverLook(BTN_PANEL))
        faces.push_back({BTN_PANEL, false});
    if (m_keyButton && shown(m_keyButton)) faces.push_back({m_keyButton, true});
    if (m_state != PANEL_BUTTON_FREE && m_hot && shown(m_hot)) {
        const FrameFace hot{m_hot, m_state == PANEL_BUTTON_HELD};
        // The lit panel button is already there.
        const bool listed = std::find(faces.begin(), faces.end(), hot) != faces.end();
        // A pressed face needs no hover bitmap, whereas a hover face does.
        if (!listed && (hot.pressed || hasHoverLook(m_hot))) faces.push_back(hot);
    }
    return faces;
}
