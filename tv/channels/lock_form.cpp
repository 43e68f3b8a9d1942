/*
 * Holds the decisions of the lock form without touching a widget or keeping state between calls.
 * The Spin functions turn a field's text into its next text. PressOk settles the code fields first
 * and then hands over to StoreByRadio, which checks the day and times the chosen radio needs and
 * fills in a copy of the stored lock. The resulting Outcome tells the caller what to show, where
 * to put the focus and whether to store.
 */
#include "tv/channels/lock_form.h"

#include <cctype>
#include <cstring>

#include "platform/msgbox.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/channel_strings.h"
#include "tv/channels/channel_table.h"

namespace lock_form {

int ReadNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const std::size_t digitsFrom = i;
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i++] - '0');
        // Checked after each digit, so value cannot overflow however long the text is; 2147483648
        // already reads as 0.
        if (value > 0x7FFFFFFF) return 0;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Nothing but spaces may surround the number: " 12 " reads as 12, "12a" as 0.
    if (i == digitsFrom || i != text.size()) return 0;
    return static_cast<int>(negative ? -value : value);
}

const char* WeekdayName(int day) { return day >= 1 && day <= 7 ? channel_text::kWeekdays[day - 1] : nullptr; }

// The comparison is exact and case-sensitive, and it succeeds only for names of exactly four
// characters; a longer entry in kWeekdays would never match.
int WeekdayNumber(const std::string& text)
{
    for (int d = 1; d <= 7; ++d)
        if (text.size() >= 4 && text.compare(0, 4, WeekdayName(d)) == 0) return d;
    return 0;
}

// Day 7 and everything out of range come out as 7, for example a 15 left over from a monthly lock.
// correctedDay must not be null.
std::string WeeklyDayText(unsigned char storedDay, unsigned char* correctedDay)
{
    if (storedDay >= 1 && storedDay <= 6) {
        *correctedDay = storedDay;
        return WeekdayName(storedDay);
    }
    *correctedDay = 7;
    return WeekdayName(7);
}

namespace {

// Edits are read as signed numbers and compared unsigned: a negative entry
// counts as too large.
unsigned AsUnsigned(const std::string& text) { return static_cast<unsigned>(ReadNumber(text)); }

// Steps by one and wraps at both ends. For 0 to 23, up from 23 gives 0 and down from 0 gives 23.
// An entry above the range, or a negative one, goes to low on up and to high on down.
std::string SpinRange(const std::string& text, bool up, unsigned low, unsigned high)
{
    const unsigned v = AsUnsigned(text);
    unsigned result;
    if (up)
        result = v < high ? (v < low ? low : v + 1) : low;
    else
        result = v <= low ? high : (v <= high ? v - 1 : high);
    return std::to_string(result);
}

}  // namespace

std::string SpinDay(bool monthly, const std::string& text, bool up)
{
    if (monthly) return SpinRange(text, up, 1, 31);
    // Text that names no weekday yields 0 and steps as if it were day 1: up gives 2, down gives 7.
    const int day = WeekdayNumber(text);
    if (up) return WeekdayName(day >= 2 && day <= 6 ? day + 1 : (day == 7 ? 1 : 2));
    return WeekdayName(day >= 2 && day <= 7 ? day - 1 : 7);
}

std::string SpinHour(const std::string& text, bool up) { return SpinRange(text, up, 0, 23); }
std::string SpinMinute(const std::string& text, bool up) { return SpinRange(text, up, 0, 59); }
std::string SpinLength(const std::string& text, bool up) { return SpinRange(text, up, 1, kMaxLockLength); }

namespace {

Outcome Refuse(const char* message, Field focus, bool setText, std::string text, bool clearCodes)
{
    Outcome o;
    o.action = Outcome::Action::StayOpen;
    o.message = message;
    o.icon = MB_ICONEXCLAMATION;
    o.focus = focus;
    o.setFocusText = setText;
    o.focusText = std::move(text);
    o.clearCodes = clearCodes;
    return o;
}

// A refused code asks for both code fields to be cleared, so that they are typed again together.
Outcome CodeRefused(const char* message) { return Refuse(message, Field::Code, false, {}, true); }

// A number that reads as 0 without being "0" is out of every range.
unsigned ReadChecked(const std::string& text, unsigned invalid)
{
    const int v = ReadNumber(text);
    // Without this, "abc" as a minute would pass as 0. "00" is refused too, since only "0" itself
    // counts as zero.
    if (v == 0 && text != "0") return invalid;
    return static_cast<unsigned>(v);
}

Outcome StoreByRadio(const Input& in, const char* code, unsigned char locked)
{
    Outcome o;
    // Starting from the stored lock keeps the fields a radio does not use: Daily leaves the day
    // alone, Always the day and the times.
    ChannelLockInfo lock = in.stored;
    const unsigned hour = ReadChecked(in.hour, 99);
    const unsigned minute = ReadChecked(in.minute, 99);
    const unsigned length = ReadChecked(in.length, 2000);
    // Checks hour, minute and length in that order and reports the first failure, offering the
    // stored value as the new text. Always never calls it, so bad times do not matter there.
    auto checkTimes = [&](Outcome& refused) {
        if (hour > 23) {
            refused = Refuse(channel_text::kHourRange, Field::Hour, true, std::to_string(in.stored.hour), false);
            return false;
        }
        if (minute > 59) {
            refused = Refuse(channel_text::kMinuteRange, Field::Minute, true, std::to_string(in.stored.minute), false);
            return false;
        }
        if (length < 1 || length > kMaxLockLength) {
            refused = Refuse(channel_text::kLengthRange, Field::Length, true, std::to_string(in.stored.length), false);
            return false;
        }
        lock.hour = static_cast<unsigned char>(hour);
        lock.minute = static_cast<unsigned char>(minute);
        lock.length = static_cast<unsigned short>(length);
        return true;
    };

    switch (in.radio) {
    case Radio::None:
    case Radio::Unlock: return o;
    case Radio::Always: lock.type = LOCK_ALWAYS; break;
    case Radio::Monthly: {
        const unsigned day = static_cast<unsigned>(ReadNumber(in.day));
        // Needs no ReadChecked: unreadable text gives 0, which is below the range, and a negative
        // day turns into a huge unsigned one.
        if (day < 1 || day > 31)
            return Refuse(channel_text::kDayRange, Field::Day, true, std::to_string(in.stored.day), false);
        if (!checkTimes(o)) return o;
        lock.type = LOCK_MONTHLY;
        lock.day = static_cast<unsigned char>(day);
        break;
    }
    case Radio::Weekly: {
        const int day = WeekdayNumber(in.day);
        // Falls back to the first weekday instead of the stored day, which may be a day of the
        // month.
        if (day == 0) return Refuse(channel_text::kWeekdayRange, Field::Day, true, WeekdayName(1), false);
        if (!checkTimes(o)) return o;
        lock.type = LOCK_WEEKLY;
        lock.day = static_cast<unsigned char>(day);
        break;
    }
    case Radio::Daily:
        if (!checkTimes(o)) return o;
        lock.type = LOCK_DAILY;
        break;
    }
    // Copies exactly four bytes without a terminator, so code must point to at least four.
    std::memcpy(lock.code, code, 4);
    lock.locked = locked;
    o.action = Outcome::Action::Close;
    o.store = true;
    o.lock = lock;
    return o;
}

}  // namespace

// A new lock needs a code of four characters, typed twice. On an existing lock, two empty fields
// keep the old code, and two equal ones of four characters replace it.
Outcome PressOk(const Input& in)
{
    if (!in.changeMode) {
        if (in.code.empty()) return CodeRefused(channel_text::kPasswordNull);
        if (in.code.size() != 4) return CodeRefused(channel_text::kPasswordFourChars);
        if (in.code != in.confirm) return CodeRefused(channel_text::kPasswordConfirmError);
        return StoreByRadio(in, in.code.data(), 1);
    }
    if (in.code.empty() && in.confirm.empty()) {
        if (in.radio == Radio::Unlock) {
            Outcome o;
            o.action = Outcome::Action::Close;
            o.message = channel_text::kUnlocked;
            o.icon = MB_ICONINFORMATION;
            o.store = true;
            // Only the locked state changes; type, times and code stay in the record.
            o.lock = in.stored;
            o.lock.locked = 0;
            return o;
        }
        return StoreByRadio(in, in.stored.code, 1);
    }
    if (in.code.size() == 4 && in.code == in.confirm) {
        // Unlocking goes with empty code fields; with a code typed, the outcome's action is
        // Nothing.
        if (in.radio == Radio::Unlock) return {};
        return StoreByRadio(in, in.code.data(), 1);
    }
    // Four characters that reach this point can only differ from the confirmation; any other
    // length, including an empty code with a filled confirmation, gets the length message.
    if (in.code.size() == 4) return CodeRefused(channel_text::kPasswordConfirmError);
    return CodeRefused(channel_text::kPasswordFourChars);
}

}  // namespace lock_form
