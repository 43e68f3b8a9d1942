// The rules of the Channel LockOut form, apart from its widgets: what the
// spinners make of a field, and what OK does with what was typed.
#pragma once

#include <string>

#include "platform/types.h"
#include "tv/channels/channel_table.h"

namespace lock_form {

enum class Radio { None, Always, Monthly, Weekly, Daily, Unlock };
enum class Field { None, Day, Hour, Minute, Length, Code };

// Reads an edit's text as the signed number it holds; text that is not a
// number reads as 0.
int ReadNumber(const std::string& text);
// The weekday name of 1 (Sunday) .. 7, or null.
const char* WeekdayName(int day);
// 1..7 for a text whose first 4 characters are a weekday name, else 0.
int WeekdayNumber(const std::string& text);
// The text the day edit shows for a weekly lock, and the day it stands for.
std::string WeeklyDayText(unsigned char storedDay, unsigned char* correctedDay);

std::string SpinDay(bool monthly, const std::string& text, bool up);
std::string SpinHour(const std::string& text, bool up);
std::string SpinMinute(const std::string& text, bool up);
std::string SpinLength(const std::string& text, bool up);

struct Input {
    bool changeMode = false;  // the channel already has a lock
    Radio radio = Radio::None;
    std::string code, confirm, day, hour, minute, length;
    ChannelLockInfo stored{};
};

struct Outcome {
    enum class Action { Nothing, StayOpen, Close } action = Action::Nothing;
    std::string message;  // empty: no message box
    UINT icon = 0;
    Field focus = Field::None;
    bool setFocusText = false;
    std::string focusText;  // new text of the focused field
    bool clearCodes = false;
    bool store = false;
    ChannelLockInfo lock{};
};

Outcome PressOk(const Input& input);

}  // namespace lock_form
