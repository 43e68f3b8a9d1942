// The texts of the channel code, by their string-table ids.
#pragma once

namespace channel_text {
// Also the title of the out-of-range message that EditLock shows.
inline constexpr const char* kCaption = "MORVIX View 2K";
inline constexpr const char* kProgramDestroyed = "Program has been destroyed,Please re-install the program!";  // 79
// Indexed from 0 for Sunday to 6 for Saturday, the numbering of tm_wday in the C library. A
// 1-based weekday must be reduced by one first, or Saturday would read past the end.
inline constexpr const char* kWeekdays[7] = {"Sun.", "Mon.", "Tue.", "Wed.", "Thu.", "Fri.", "Sat."};          // 85-91
inline constexpr const char* kPasswordNull = "Password can't be null string !";                                // 92
// The length of four is spelled out here and again in kTipPassword, so both texts have to follow
// if the accepted length changes.
inline constexpr const char* kPasswordFourChars = "Please input 4 characters !";                               // 93
inline constexpr const char* kPasswordConfirmError = "Error to confirm password.";                             // 94
// The limits in this text and the next four are plain characters, not derived from a constant, and
// the tips for day, hour, minute and length repeat them. A changed limit needs both sets edited.
inline constexpr const char* kDayRange = "Out of range (1-31) day !";                                          // 95
inline constexpr const char* kHourRange = "Out of range (0-23) hour !";                                        // 96
inline constexpr const char* kMinuteRange = "Out of range (0-59) minute !";                                    // 97
// Zero is excluded and 255 is the largest value an unsigned byte can hold.
inline constexpr const char* kLengthRange = "Out of range (1-255) minutes length !";                           // 98
inline constexpr const char* kWeekdayRange = "Out of range (Sun-Sat) day of week !";                           // 99
inline constexpr const char* kUnlocked = "This channel has been unlocked !";                                   // 100
inline constexpr const char* kTipAlways = "Lock the channel at all times.";                                    // 101
inline constexpr const char* kTipMonthly = "Lock the channel upon your preferable time by monthly.";           // 102
inline constexpr const char* kTipWeekly = "Lock the channel upon your preferable time by weekly.";             // 103
inline constexpr const char* kTipDaily = "Lock the channel upon your preferable time by daily.";               // 104
inline constexpr const char* kTipUnlock = "Unlock the channel.";                                               // 105
// One text covers both meanings of the day field, a day of the month or a day of the week, so it
// gives both ranges.
inline constexpr const char* kTipDay = "(1-31) in month or (Sun-Sat) in week.";                                // 106
inline constexpr const char* kTipHour = "(0-23) hours.";                                                       // 107
inline constexpr const char* kTipMinute = "(0-59) minutes.";                                                   // 108
inline constexpr const char* kTipLength = "(1-255) minutes length.";                                           // 109
inline constexpr const char* kTipPassword = "Input 4 characters for password.";                                // 110
inline constexpr const char* kTipConfirm = "Confirm the password.";                                            // 111
inline constexpr const char* kNewPasswordTitle = "New Password:";                                              // 112
inline constexpr const char* kNewPasswordHelp = "Select lock-type(time) and input password to lock channel.";  // 113
inline constexpr const char* kChangePasswordTitle = "Change Password:";                                        // 114
inline constexpr const char* kChangePasswordHelp = "Change lock-type(time),password or select [Unlock].";      // 115
inline constexpr const char* kWrongPassword = "You input a wrong password !";                                  // 116
inline constexpr const char* kCancel = "Cancel";                                                               // 117
inline constexpr const char* kExit = "Exit";                                                                   // 118
// Data files that cannot be what they should be; %s is the file.
inline constexpr const char* kTableDamaged =
    "The channel table %s is damaged and was not loaded. It is left as it is; start the program again to "
    "install the default table (the damaged one is kept beside it).";
// A printf format with a single %s, so it must be formatted with exactly one string, the file,
// before it is shown.
inline constexpr const char* kGroupsDamaged =
    "The channel group file %s is damaged; the channel groups start empty. The damaged file is kept beside "
    "it under another name when the groups are saved.";
// Not just a display text: InsertGroup writes this word or kCable to the profile as the channel
// type. Translating or respelling it would change the stored value, and whatever reads the entry
// would have to accept the new word.
inline constexpr const char* kAir = "AIR";               // 175
// Written by InsertGroup when the new group's source is CHANNEL_BAND_CABLE; kAir stands for the
// other accepted source.
inline constexpr const char* kCable = "CABLE";           // 176
inline constexpr const char* kProgress = "Progress...";  // 186
}  // namespace channel_text
