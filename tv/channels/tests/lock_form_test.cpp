/*
 * Checks the rules of the channel lock form as plain functions on text, with no dialog open. One
 * table of cases steps single fields up and down; another fills in a whole form, presses OK and
 * compares the answer: what to do, what to say, where to put the focus, and whether to clear the
 * codes or store the lock. The form inputs come from two helpers, one for a new lock and one for
 * changing an existing lock. The last tests look into the stored record and at the conversions
 * between text and numbers.
 */
#include "tv/channels/lock_form.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/channel_strings.h"

namespace {

using lock_form::Field;
using lock_form::Outcome;
using lock_form::Radio;

struct SpinCase {
    const char* field;
    std::string text;
    bool up;
    std::string expected;
};

class LockFormSpin : public ::testing::TestWithParam<SpinCase> {};

TEST_P(LockFormSpin, Steps)
{
    const SpinCase& c = GetParam();
    std::string got;
    const std::string f = c.field;
    // Month days and weekdays share one function, told apart by the first argument. A field name
    // that matches none of these lines leaves the result empty, which fails against each expected
    // text in the table.
    if (f == "month") got = lock_form::SpinDay(true, c.text, c.up);
    if (f == "week") got = lock_form::SpinDay(false, c.text, c.up);
    if (f == "hour") got = lock_form::SpinHour(c.text, c.up);
    if (f == "minute") got = lock_form::SpinMinute(c.text, c.up);
    if (f == "length") got = lock_form::SpinLength(c.text, c.up);
    EXPECT_EQ(got, c.expected) << c.field << " " << c.text << (c.up ? " up" : " down");
}

// Values wrap at both ends of their range: month days 1 to 31, hours 0 to 23, minutes 0 to 59,
// lengths 1 to 255. A value beyond the range enters it at the end the step leads to, so day 45
// goes up to 1 and length 1439 goes down to 255. An unreadable weekday steps as Sunday does: up to
// Mon., down to Sat.
INSTANTIATE_TEST_SUITE_P(
    Table, LockFormSpin,
    ::testing::Values(SpinCase{"month", "0", true, "1"}, SpinCase{"month", "30", true, "31"},
                      SpinCase{"month", "31", true, "1"}, SpinCase{"month", "45", true, "1"},
                      SpinCase{"month", "1", false, "31"}, SpinCase{"month", "0", false, "31"},
                      SpinCase{"month", "31", false, "30"}, SpinCase{"month", "-3", false, "31"},
                      SpinCase{"week", "Mon.", true, "Tue."}, SpinCase{"week", "Sat.", true, "Sun."},
                      SpinCase{"week", "Sun.", true, "Mon."}, SpinCase{"week", "xyz", true, "Mon."},
                      SpinCase{"week", "Mon.", false, "Sun."}, SpinCase{"week", "Sat.", false, "Fri."},
                      SpinCase{"week", "Sun.", false, "Sat."}, SpinCase{"week", "", false, "Sat."},
                      SpinCase{"hour", "23", true, "0"}, SpinCase{"hour", "0", false, "23"},
                      SpinCase{"hour", "12", true, "13"}, SpinCase{"hour", "-1", true, "0"},
                      SpinCase{"minute", "59", true, "0"}, SpinCase{"minute", "0", false, "59"},
                      SpinCase{"length", "1", false, "255"}, SpinCase{"length", "0", true, "1"},
                      SpinCase{"length", "254", true, "255"}, SpinCase{"length", "255", true, "1"},
                      SpinCase{"length", "1439", false, "255"}, SpinCase{"length", "abc", true, "1"}));

// Fills in times that are all acceptable for a daily lock, so a case fails for the one field it
// changes and not for another.
lock_form::Input NewLock(Radio radio, std::string code, std::string confirm)
{
    lock_form::Input in;
    in.radio = radio;
    in.code = std::move(code);
    in.confirm = std::move(confirm);
    in.day = "15";
    in.hour = "20";
    in.minute = "30";
    in.length = "90";
    // The stored values differ from the typed ones, so a result shows which side it came from: day
    // 3 against 15, hour 1 against 20, code old! against the new code.
    in.stored = ChannelLockInfo{0, 3, 1, 2, 5, {'o', 'l', 'd', '!'}, 0};
    return in;
}

struct OkCase {
    const char* what;
    lock_form::Input input;
    Outcome::Action action;
    std::string message;
    Field focus;
    bool clearCodes;
    bool store;
};

// Names the case in test listings; the default would print the record's
// bytes, pointers included, so the test's name changed with every build.
void PrintTo(const OkCase& c, std::ostream* os) { *os << c.what; }

class LockFormOk : public ::testing::TestWithParam<OkCase> {};

TEST_P(LockFormOk, Answers)
{
    const OkCase& c = GetParam();
    const Outcome o = lock_form::PressOk(c.input);
    EXPECT_EQ(o.action, c.action) << c.what;
    EXPECT_EQ(o.message, c.message) << c.what;
    EXPECT_EQ(o.focus, c.focus) << c.what;
    EXPECT_EQ(o.clearCodes, c.clearCodes) << c.what;
    EXPECT_EQ(o.store, c.store) << c.what;
}

// Takes the form by value and returns the changed copy, so a case can be written as one
// expression. The plain function pointer accepts a lambda only if it captures nothing.
lock_form::Input With(lock_form::Input in, void (*change)(lock_form::Input&))
{
    change(in);
    return in;
}

// Starts from the same form but with a daily lock in force. In this mode two blank code fields
// mean that the old code stays, where a new lock would be refused.
lock_form::Input Changing(Radio radio, std::string code, std::string confirm)
{
    lock_form::Input in = NewLock(radio, std::move(code), std::move(confirm));
    in.changeMode = true;
    in.stored.locked = 1;
    in.stored.type = LOCK_DAILY;
    return in;
}

using A = Outcome::Action;
// In these rows the codes are cleared when a code is at fault, while a bad time moves the focus
// and leaves them typed in. Storing goes together with closing. In change mode, filling in just
// one of the two code fields already counts as entering a code: a blank code with wxyz as
// confirmation is refused for its length, not taken as keeping the old one.
INSTANTIATE_TEST_SUITE_P(
    Table, LockFormOk,
    ::testing::Values(
        OkCase{"new: empty code", NewLock(Radio::Daily, "", ""), A::StayOpen, channel_text::kPasswordNull, Field::Code,
               true, false},
        OkCase{"new: short code", NewLock(Radio::Daily, "abc", "abc"), A::StayOpen, channel_text::kPasswordFourChars,
               Field::Code, true, false},
        OkCase{"new: confirmation differs", NewLock(Radio::Daily, "abcd", "abcD"), A::StayOpen,
               channel_text::kPasswordConfirmError, Field::Code, true, false},
        OkCase{"new: daily stored", NewLock(Radio::Daily, "abcd", "abcd"), A::Close, "", Field::None, false, true},
        OkCase{"new: no radio does nothing", NewLock(Radio::None, "abcd", "abcd"), A::Nothing, "", Field::None, false,
               false},
        OkCase{"monthly day out of range",
               With(NewLock(Radio::Monthly, "abcd", "abcd"), [](lock_form::Input& i) { i.day = "32"; }), A::StayOpen,
               channel_text::kDayRange, Field::Day, false, false},
        OkCase{"weekly lower-case name",
               With(NewLock(Radio::Weekly, "abcd", "abcd"), [](lock_form::Input& i) { i.day = "fri."; }), A::StayOpen,
               channel_text::kWeekdayRange, Field::Day, false, false},
        OkCase{"hour 24", With(NewLock(Radio::Daily, "abcd", "abcd"), [](lock_form::Input& i) { i.hour = "24"; }),
               A::StayOpen, channel_text::kHourRange, Field::Hour, false, false},
        OkCase{"minute not a number",
               With(NewLock(Radio::Daily, "abcd", "abcd"), [](lock_form::Input& i) { i.minute = "x"; }), A::StayOpen,
               channel_text::kMinuteRange, Field::Minute, false, false},
        OkCase{"negative length",
               With(NewLock(Radio::Daily, "abcd", "abcd"), [](lock_form::Input& i) { i.length = "-5"; }), A::StayOpen,
               channel_text::kLengthRange, Field::Length, false, false},
        OkCase{"length 0", With(NewLock(Radio::Daily, "abcd", "abcd"), [](lock_form::Input& i) { i.length = "0"; }),
               A::StayOpen, channel_text::kLengthRange, Field::Length, false, false},
        // The table file keeps a length in one byte: longer locks would come
        // back short after a restart.
        OkCase{"length 256", With(NewLock(Radio::Daily, "abcd", "abcd"), [](lock_form::Input& i) { i.length = "256"; }),
               A::StayOpen, channel_text::kLengthRange, Field::Length, false, false},
        OkCase{"length 1439",
               With(NewLock(Radio::Daily, "abcd", "abcd"), [](lock_form::Input& i) { i.length = "1439"; }), A::StayOpen,
               channel_text::kLengthRange, Field::Length, false, false},
        OkCase{"always ignores the times",
               With(NewLock(Radio::Always, "abcd", "abcd"), [](lock_form::Input& i) { i.hour = "99"; }), A::Close, "",
               Field::None, false, true},
        OkCase{"change: unlock without code", Changing(Radio::Unlock, "", ""), A::Close, channel_text::kUnlocked,
               Field::None, false, true},
        OkCase{"change: times only keep the code", Changing(Radio::Daily, "", ""), A::Close, "", Field::None, false,
               true},
        OkCase{"change: unlock with a new code does nothing", Changing(Radio::Unlock, "wxyz", "wxyz"), A::Nothing, "",
               Field::None, false, false},
        OkCase{"change: codes differ", Changing(Radio::Daily, "wxyz", "wxyy"), A::StayOpen,
               channel_text::kPasswordConfirmError, Field::Code, true, false},
        OkCase{"change: confirmation only", Changing(Radio::Daily, "", "wxyz"), A::StayOpen,
               channel_text::kPasswordFourChars, Field::Code, true, false}));

TEST(LockForm, StoredValues)
{
    lock_form::Input in = NewLock(Radio::Weekly, "abcd", "abcd");
    // Text after the weekday name is ignored, so this still counts as Friday. Days are numbered
    // from Sunday as 1, which makes Friday 6.
    in.day = "Fri.xyz";
    Outcome o = lock_form::PressOk(in);
    ASSERT_TRUE(o.store);
    EXPECT_EQ(o.lock.type, LOCK_WEEKLY);
    EXPECT_EQ(o.lock.day, 6);
    EXPECT_EQ(o.lock.hour, 20);
    EXPECT_EQ(o.lock.minute, 30);
    EXPECT_EQ(o.lock.length, 90);
    EXPECT_EQ(std::memcmp(o.lock.code, "abcd", 4), 0);
    EXPECT_EQ(o.lock.locked, 1);

    // With both code fields blank the stored code must survive. The day field still holds 15, but
    // a daily lock does not use it, so the stored 3 remains.
    lock_form::Input keep = Changing(Radio::Daily, "", "");
    keep.length = "255";
    o = lock_form::PressOk(keep);
    EXPECT_EQ(std::memcmp(o.lock.code, "old!", 4), 0);
    EXPECT_EQ(o.lock.day, 3) << "daily keeps the stored day";
    EXPECT_EQ(o.lock.length, 255);

    // Removing a lock clears the locked mark and leaves the type as it was, so the lock's kind is
    // still known afterwards.
    o = lock_form::PressOk(Changing(Radio::Unlock, "", ""));
    EXPECT_EQ(o.lock.locked, 0);
    EXPECT_EQ(o.lock.type, LOCK_DAILY) << "a removed lock keeps its other fields";

    in = NewLock(Radio::Daily, "abcd", "abcd");
    in.hour = "25";
    o = lock_form::PressOk(in);
    // The refused 25 is replaced by the hour of the stored record, which is 1, not by the nearest
    // valid hour.
    EXPECT_EQ(o.focusText, "1") << "the field goes back to the stored value";
}

TEST(LockForm, WeekdayTexts)
{
    unsigned char day = 0;
    EXPECT_EQ(lock_form::WeeklyDayText(3, &day), "Tue.");
    EXPECT_EQ(day, 3);
    EXPECT_EQ(lock_form::WeeklyDayText(7, &day), "Sat.");
    // Zero is no weekday number. It is shown as Saturday, and the caller's variable is changed to
    // 7 through the pointer, so text and number agree afterwards.
    EXPECT_EQ(lock_form::WeeklyDayText(0, &day), "Sat.");
    EXPECT_EQ(day, 7);
    EXPECT_EQ(lock_form::ReadNumber(" 12 "), 12);
    // Trailing letters spoil the whole number; the leading 12 is not kept. The result 0 is also a
    // valid minute, so it cannot by itself tell unreadable text from a typed zero, yet the form
    // refuses the minute x.
    EXPECT_EQ(lock_form::ReadNumber("12a"), 0);
    EXPECT_EQ(lock_form::ReadNumber("-7"), -7);
}

}  // namespace
