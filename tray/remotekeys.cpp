/*
 * A timer tick polls the receiver's register, and a code with the held bit goes to the key map,
 * which asks on each key whether the viewer runs and then posts a command or acts as a mouse. Any
 * other code counts as a release. The single hold count sets the pace of everything: only a
 * release, or a mouse move blocked at the edge, returns it to zero, so one-shot keys wait for that
 * while others repeat or speed up.
 */
#include "tray/remotekeys.h"

#include "common/messages.h"

namespace quil::tray {

namespace {

// The direction of one mouse key in screen terms, where y grows downwards: digit 1 is up and left,
// digit 9 down and right. Digit 5 is absent because it works the button.
struct MoveKey {
    int code;
    int dx;
    int dy;
};

constexpr MoveKey kMoveKeys[] = {
    {kKeyDigit1, -1, -1}, {kKeyDigit2, 0, -1}, {kKeyDigit3, 1, -1}, {kKeyDigit4, -1, 0},
    {kKeyDigit6, 1, 0},   {kKeyDigit7, -1, 1}, {kKeyDigit8, 0, 1},  {kKeyDigit9, 1, 1},
};

struct OnceCommand {
    int code;
    int command;
    int parameter;
};

// Keys that post one viewer command per press.
constexpr OnceCommand kOnceCommands[] = {
    {kKeyMute, RC_MUTE, 0},         {kKeySource, RC_NEXT_SOURCE, 0},
    {kKeyGroup, RC_NEXT_GROUP, 0},  {kKeyFullScreen, RC_FULL_SCREEN, 0},
    {kKeyCdMode, RC_CD_MODE, 0},    {kKeyDisplay, RC_DISPLAY, 0},
    {kKeySnapshot, RC_SNAPSHOT, 0}, {kKeyTvFm, RC_TV_FM_MODE, 0},
    {kKeyScan, RC_SCAN, 0},         {kKeyRecall, RC_RECALL, 0},
    {kKeyPreview, RC_PREVIEW16, 0}, {kKeyDigit0, RC_DIGIT, 0},
    {kKeyDigit1, RC_DIGIT, 1},      {kKeyDigit2, RC_DIGIT, 2},
    {kKeyDigit3, RC_DIGIT, 3},      {kKeyDigit4, RC_DIGIT, 4},
    {kKeyDigit5, RC_DIGIT, 5},      {kKeyDigit6, RC_DIGIT, 6},
    {kKeyDigit7, RC_DIGIT, 7},      {kKeyDigit8, RC_DIGIT, 8},
    {kKeyDigit9, RC_DIGIT, 9},
};

constexpr int kUp = static_cast<int>(RemoteDirection::Up);
constexpr int kDown = static_cast<int>(RemoteDirection::Down);

}  // namespace

RemoteKeyMap::RemoteKeyMap(RemoteActions& actions, int screenWidth, int screenHeight) : m_actions(actions)
{
    SetScreenSize(screenWidth, screenHeight);
}

// The steps follow the width alone, by whole division: 1024 gives 6 and 12. The height only limits
// movement.
void RemoteKeyMap::SetScreenSize(int width, int height)
{
    m_width = width;
    m_height = height;
    m_step1 = width / 160;
    m_step2 = width / 80;
}

// True only on the first poll of a hold. A different key that follows without a release between
// them is refused too.
bool RemoteKeyMap::Once()
{
    if (m_holdCount != 0) return false;
    m_holdCount = 1;
    return true;
}

// Acts at counts 0, 3, 6 and so on, which at a 100 ms poll is every 300 ms. The count grows on
// each call, acting or not.
bool RemoteKeyMap::Repeat()
{
    const bool act = m_holdCount % 3 == 0;
    ++m_holdCount;
    return act;
}

// The viewer is asked for anew on each poll, so a hold can pass from one mode to the other with
// its count kept.
void RemoteKeyMap::Dispatch(int code)
{
    code &= 0xFFFF;
    if (m_actions.ViewerRunning())
        DispatchToViewer(code);
    else
        DispatchAsMouse(code);
}

void RemoteKeyMap::DispatchToViewer(int code)
{
    for (const auto& key : kOnceCommands) {
        if (key.code != code) continue;
        if (Once()) m_actions.PostViewerCommand(key.command, key.parameter);
        // Returns even when the hold refused the command, as the key is fully handled here.
        return;
    }
    switch (code) {
    case kKeyPower:
        if (!Once()) return;
        if (m_actions.CdPanelRunning()) m_actions.CloseCdPanel();
        m_actions.PostViewerCommand(RC_POWER, 0);
        return;
    case kKeyAudio:
        // Boards without a sound choice ignore the key altogether, so it
        // must not take the hold count either.
        if (m_holdCount != 0 || m_actions.SoundType() == 0) return;
        // The count is known to be zero here; the call is made to take the hold, not for its
        // result.
        Once();
        m_actions.PostViewerCommand(RC_AUDIO, 0);
        return;
    case kKeyTunerSystem:
        if (m_holdCount != 0 || m_actions.TunerSystem() == 0) return;
        Once();
        m_actions.PostViewerCommand(RC_TUNER_SYSTEM, 0);
        return;
    case kKeyChannelDown:
        if (Repeat()) m_actions.PostViewerCommand(RC_CHANNEL, kDown);
        return;
    case kKeyChannelUp:
        if (Repeat()) m_actions.PostViewerCommand(RC_CHANNEL, kUp);
        return;
    case kKeyVolumeDown:
    case kKeyVolumeUp: {
        if (!Repeat()) return;
        const int direction = code == kKeyVolumeUp ? kUp : kDown;
        if (m_actions.CdPanelRunning())
            m_actions.PostCdVolume(direction);
        else
            m_actions.PostViewerCommand(RC_VOLUME, direction);
        return;
    }
    default: return;
    }
}

void RemoteKeyMap::DispatchAsMouse(int code)
{
    for (const auto& key : kMoveKeys) {
        if (key.code == code) {
            Move(key.dx, key.dy);
            return;
        }
    }
    switch (code) {
    case kKeyPower:
        if (Once()) m_actions.StartViewer();
        return;
    case kKeyDigit5:
        if (Once()) TogglePrimaryButton();
        return;
    case kKeyDisplay:
        if (Once()) Click(MouseButton::Left);
        return;
    case kKeyRecall:
        if (Once()) Click(MouseButton::Right);
        return;
    default: return;
    }
}

// Speeds up by hold count: one pixel for polls 1 to 6, the first step for 7 to 14, the second from
// 15 on. On a 1024 wide screen that is 6 single pixels, then 8 moves of 6, then moves of 12.
void RemoteKeyMap::Move(int dx, int dy)
{
    ++m_holdCount;
    const int step = m_holdCount <= 6 ? 1 : m_holdCount <= 14 ? m_step1 : m_step2;
    const auto cursor = m_actions.CursorPosition();
    if (!cursor) return;
    const int x = static_cast<int>(cursor->x) + dx * step;
    const int y = static_cast<int>(cursor->y) + dy * step;
    // Each axis is checked alone, so a diagonal key slides along an edge: at x 0, digit 1 gives x
    // -1, which is dropped, while y still moves.
    const bool xValid = dx != 0 && x >= 0 && x < m_width;
    const bool yValid = dy != 0 && y >= 0 && y < m_height;
    if (!xValid && !yValid) {
        // Nothing can move, so the speed starts over at one pixel.
        m_holdCount = 0;
        return;
    }
    m_actions.SetCursorPosition(xValid ? x : static_cast<int>(cursor->x), yValid ? y : static_cast<int>(cursor->y));
}

void RemoteKeyMap::Click(MouseButton button)
{
    m_actions.MouseButtonEvent(button, true);
    m_actions.MouseButtonEvent(button, false);
}

// Each press flips the button and leaves it so: one press holds it down, moves then drag, and the
// next press lets go.
void RemoteKeyMap::TogglePrimaryButton()
{
    const MouseButton primary = m_actions.MouseButtonsSwapped() ? MouseButton::Right : MouseButton::Left;
    m_buttonDown = !m_buttonDown;
    m_actions.MouseButtonEvent(primary, m_buttonDown);
}

// The write must come before the read and repeats the current indicator bit, so polling does not
// change the light. The code is the low byte without its lowest bit: 0x54 gives 42, digit 5.
int RemotePoller::PollRemote()
{
    if (!m_register.Write(static_cast<WORD>(kWriteBase | m_indicator))) return kFailedPoll;
    const auto value = m_register.Read();
    if (!value) return kFailedPoll;
    return (*value & 0xFF) >> 1;
}

// Writes only on a change. The result is not needed, since the next poll writes the same bit
// again.
void RemotePoller::SetRemoteIndicator(int on)
{
    on = on ? 1 : 0;
    if (on == m_indicator) return;
    m_indicator = on;
    m_register.Write(static_cast<WORD>(kWriteBase | on));
}

void RemotePoller::Tick(bool devicePresent)
{
    // The busy flag turns away a tick that arrives while a key is still being handled.
    if (!devicePresent || m_busy) return;
    m_busy = true;
    const int code = PollRemote();
    // A failed poll, 0xFFFF, has this bit as well; it matches no key in the map and leaves the
    // hold count as it was.
    if (code & kHeldBit) {
        SetRemoteIndicator(1);
        m_keys.Dispatch(code);
    } else {
        SetRemoteIndicator(0);
        m_keys.KeyReleased();
    }
    m_busy = false;
}

}  // namespace quil::tray
