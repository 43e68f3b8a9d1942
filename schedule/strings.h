// The schedule editor's own texts, by their string-table number.
#pragma once

#include <array>

namespace sched {

inline constexpr char kAboutMenu[] = "&About schedule...";                    // 101
// Shown for a damaged file only; a missing one starts an empty table without a message.
inline constexpr char kCannotLoad[] = "Data can not be loaded";               // 102
// Shown when the write fails, and also when a damaged file cannot be moved aside first.
inline constexpr char kCannotSave[] = "Data can not be saved";                // 103
// The answer to a clash, whether from adding or from editing.
inline constexpr char kDataExists[] = "Data have existed";                    // 106
inline constexpr char kAskDeleteAll[] = "Do you want to delete all ?";        // 109
// Asked in place of kAskExit when the book's changed flag is set.
inline constexpr char kAskExitUnsaved[] = "Do you want exit without save ?";  // 110
inline constexpr char kAskExit[] = "Do you want to exit ?";                   // 111
inline constexpr char kAskDelete[] = "Do you want delete it ?";               // 112
// Shown when a new job finds no free slot in the table.
inline constexpr char kOutOfRange[] = "Data out of range";                    // 113
// 114-120, days 1 (Monday) to 7 (Sunday).
inline constexpr std::array<const char*, 7> kWeekdayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
inline constexpr char kDailyEditor[] = "Daily";                  // 121
inline constexpr char kFileNameByTime[] = "File name by time.";  // 122
// The list's own copy, used by FormatRow in the Day column; changing kDailyEditor does not change
// it.
inline constexpr char kDailyList[] = "Daily";                    // 123
// The source, action and quality texts are picked by FormatRow from an entry's numeric values.
inline constexpr char kSourceExtern[] = "Extern";                // 124
inline constexpr char kSourceSVideo[] = "S-Video";               // 125
inline constexpr char kSourceTv[] = "TV";                        // 127
inline constexpr char kActionActive[] = "Active";                // 128
inline constexpr char kActionRecord[] = "Record";                // 129
inline constexpr char kQualityCompressed[] = "Compressed";       // 130
inline constexpr char kQualityUncompressed[] = "Uncompressed";   // 131

}  // namespace sched
