/*
 * Keeps the jobs in a fixed-size table whose used entries stand together at the front, and
 * changes, sorts and formats them. Load counts the slots in use; Edit, Delete and Toggle accept
 * only rows below that count, and Add extends it by one. Add and Edit first pass the proposed
 * entry through FindConflict, which runs Clashes against the used entries and stops at the first
 * hit. The caller supplies today's date, so a clash result depends only on the arguments and the
 * table. The formatting functions read values and return text without touching the table.
 */
#include "schedule/schedulebook.h"

#include "schedule/strings.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace sched {

namespace {

// 1 Monday ... 7 Sunday. A day past the month's end counts in the next
// month (31 April is 1 May).
unsigned WeekdayOf(int year, unsigned month, int day)
{
    using namespace std::chrono;
    // Counting on from the first of the month lets any day number through without building an
    // invalid date. For day 31 in April 2026 the first is a Wednesday, and 30 days later is Friday
    // 1 May, so the result is 5.
    const sys_days first = year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{1}};
    return weekday{first + days{std::int64_t{day} - 1}}.iso_encoding();
}

// Does day of the month `monthDay` fall on `weekdayNumber` in some month
// from this one through December?
bool MonthDayMeetsWeekday(int monthDay, int weekdayNumber, const std::tm& today)
{
    // std::tm counts years from 1900 and months from 0: 126 and 5 mean June 2026, and the loop
    // then tries months 6 to 12. The day of the month in `today` plays no part.
    const int year = today.tm_year + 1900;
    for (int month = today.tm_mon + 1; month <= 12; ++month)
        if (static_cast<int>(WeekdayOf(year, static_cast<unsigned>(month), monthDay)) == weekdayNumber) return true;
    return false;
}

// In 64 bits: a table handed in from elsewhere may hold any 32-bit values.
std::int64_t StartMinutes(const ScheduleEntry& e) { return std::int64_t{e.hour} * 60 + e.minute; }

std::string Printf(const char* format, int value)
{
    // The widest int takes 11 characters, so 32 bytes hold any value the formats here produce.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

bool DatesCanCoincide(const ScheduleEntry& candidate, const ScheduleEntry& other, const std::tm& today)
{
    if (candidate.repeat == kScheduleDaily || other.repeat == kScheduleDaily) return true;
    // With the same repeat mode both day numbers mean the same thing, a day of the month or a
    // weekday, and can be compared directly.
    if (candidate.repeat == other.repeat) return candidate.day == other.day;
    // MonthDayMeetsWeekday wants the monthly day first and the weekday second, hence the swapped
    // arguments in the two calls. Monthly day 15 against weekly day 1, asked in June 2026, is true
    // at once, since 15 June is a Monday.
    if (candidate.repeat == kScheduleMonthly) return MonthDayMeetsWeekday(candidate.day, other.day, today);
    return MonthDayMeetsWeekday(other.day, candidate.day, today);
}

bool Clashes(const ScheduleEntry& candidate, const ScheduleEntry& other, const std::tm& today)
{
    if (!DatesCanCoincide(candidate, other, today)) return false;
    if (candidate.hour != other.hour) return false;
    // Ends are minutes from midnight and do not wrap: 23:30 with length 60 ends at 1470.
    const std::int64_t end = StartMinutes(candidate) + candidate.length;
    const std::int64_t otherEnd = StartMinutes(other) + other.length;
    return candidate.minute == other.minute || otherEnd > end;
}

bool EntryInRange(const ScheduleEntry& e)
{
    // Both bounds are inclusive.
    const auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (!in(e.hour, 0, 23) || !in(e.minute, 0, 59) || !in(e.length, 1, 999) || !in(e.channel, 1, 125)) return false;
    if (!in(e.action, 0, 1) || !in(e.quality, 0, 1) || !in(e.source, 0, 2) || !in(e.repeat, 0, 2)) return false;
    // The meaning of `day` hangs on `repeat`, which was checked just above; what passes both tests
    // here is a daily entry, whose day is ignored.
    if (e.repeat == kScheduleMonthly) return in(e.day, 1, 31);
    if (e.repeat == kScheduleWeekly) return in(e.day, 1, 7);
    return true;
}

ScheduleEntry NewEntryDefaults()
{
    ScheduleEntry e;
    e.hour = 0;
    e.minute = 0;
    e.length = 1;
    e.action = kScheduleActive;
    e.channel = 1;
    // Read together with the monthly repeat below, this is the first of the month; under a weekly
    // repeat the same 1 would mean Monday.
    e.day = 1;
    e.quality = kScheduleUncompressed;
    e.source = kScheduleSourceTv;
    e.repeat = kScheduleMonthly;
    e.state = kScheduleOn;
    return e;
}

ScheduleRow FormatRow(const ScheduleEntry& e)
{
    ScheduleRow row;
    switch (e.repeat) {
    case kScheduleMonthly: row.day = Printf("%d", e.day); break;
    case kScheduleWeekly:
        // A file from elsewhere may hold any number here; show it as it is
        // rather than index past the names.
        row.day = e.day >= 1 && e.day <= 7 ? kWeekdayNames[static_cast<std::size_t>(e.day - 1)] : Printf("%d", e.day);
        break;
    case kScheduleDaily: row.day = kDailyList; break;
    default: row.day = Printf("%d", e.day); break;
    }
    // Two ints at their widest and the separator make 25 characters, so the text fits even when
    // the entry was never range-checked.
    char time[32];
    std::snprintf(time, sizeof time, "%02d : %02d", e.hour, e.minute);
    row.time = time;
    row.length = Printf("%03d", e.length);
    switch (e.source) {
    case kScheduleSourceExtern: row.source = kSourceExtern; break;
    case kScheduleSourceSVideo: row.source = kSourceSVideo; break;
    case kScheduleSourceTv: row.source = kSourceTv; break;
    // An unknown source leaves the cell empty, as unknown actions and qualities do below.
    default: break;
    }
    row.action = e.action == kScheduleRecord ? kActionRecord : e.action == kScheduleActive ? kActionActive : "";
    row.quality = e.quality == kScheduleCompressed     ? kQualityCompressed
                  : e.quality == kScheduleUncompressed ? kQualityUncompressed
                                                       : "";
    row.description = std::string(e.Text());
    // Any state other than off counts as on.
    row.on = e.state != kScheduleOff;
    return row;
}

std::string FormatClockDate(const std::tm& now)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d %02d %02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    return text;
}

std::string FormatClockTime(const std::tm& now)
{
    // Three ints at their widest with two separators make 39 characters, within the 48 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%02d : %02d : %02d", now.tm_hour, now.tm_min, now.tm_sec);
    return text;
}

void ScheduleBook::Load(const ScheduleTable& table)
{
    m_table = table;
    // The count has to be taken before the loop below empties the slots behind it. From here on
    // the slots from m_count upwards are empty entries, which Add, Delete and DeleteAll keep true.
    m_count = CountEntriesForEditing(m_table);
    for (std::size_t i = m_count; i < m_table.size(); ++i) m_table[i] = ScheduleEntry::Empty();
    m_changed = false;
}

std::optional<std::size_t> ScheduleBook::FindConflict(const ScheduleEntry& candidate,
                                                      std::optional<std::size_t> exclude, const std::tm& today) const
{
    for (std::size_t i = 0; i < m_count; ++i) {
        // Edit excludes the row being changed; otherwise an entry keeping its hour and minute
        // would clash with its own old version.
        if (exclude && *exclude == i) continue;
        if (Clashes(candidate, m_table[i], today)) return i;
    }
    return std::nullopt;
}

AddResult ScheduleBook::Add(const ScheduleEntry& entry, const std::tm& today)
{
    m_changed = true;
    // The clash test comes before the room test, so a clashing job on a full table reports
    // Conflict, not Full.
    if (FindConflict(entry, std::nullopt, today)) return AddResult::Conflict;
    if (m_count >= m_table.size()) return AddResult::Full;
    m_table[m_count] = entry;
    m_table[m_count].state = kScheduleOn;
    ++m_count;
    return AddResult::Added;
}

bool ScheduleBook::Edit(std::size_t row, const ScheduleEntry& entry, const std::tm& today)
{
    if (row >= m_count) return false;
    // Set after the row check but before the clash test: a row not in use leaves the flag alone,
    // while a refused edit still sets it.
    m_changed = true;
    if (FindConflict(entry, row, today)) return false;
    // The state is saved because the next assignment overwrites the whole entry, state included.
    const std::int32_t state = m_table[row].state;
    m_table[row] = entry;
    m_table[row].state = state;
    return true;
}

bool ScheduleBook::Delete(std::size_t row)
{
    if (row >= m_count) return false;
    m_changed = true;
    // With three entries and row 0 deleted, entry 1 moves to slot 0 and entry 2 to slot 1, then
    // slot 2 is emptied. Order is kept.
    for (std::size_t i = row; i + 1 < m_count; ++i) m_table[i] = m_table[i + 1];
    m_table[m_count - 1] = ScheduleEntry::Empty();
    --m_count;
    return true;
}

void ScheduleBook::DeleteAll()
{
    m_changed = true;
    m_table.fill(ScheduleEntry::Empty());
    m_count = 0;
}

bool ScheduleBook::Toggle(std::size_t row)
{
    if (row >= m_count) return false;
    m_changed = true;
    m_table[row].state = m_table[row].state == kScheduleOn ? kScheduleOff : kScheduleOn;
    return true;
}

void ScheduleBook::ClickColumn(int column)
{
    // One counter serves all columns, so the direction alternates from click to click, not per
    // column: Day first sorts ascending, and Time clicked next sorts descending.
    ++m_sortCounter;
    if (column >= 0 && column < kSortColumns) m_sortColumn = column;
    Sort(m_sortColumn, m_sortCounter % 2 == 1);
}

void ScheduleBook::Sort(int column, bool ascending)
{
    const auto key = [column](const ScheduleEntry& e) -> std::int64_t {
        switch (column) {
        case 0: return e.repeat;
        case 1: return StartMinutes(e);
        case 2: return e.length;
        case 3: return e.source;
        case 4: return e.action;
        default: return e.quality;
        }
    };
    // Adjacent exchanges until a pass swaps nothing: equal keys keep their
    // order.
    const auto exchangeSort = [this](auto outOfOrder) {
        // The tests passed in must be strict. If they reported equal neighbours as out of order,
        // the pair would be swapped on each pass and the loop would never end.
        for (bool swapped = true; swapped;) {
            swapped = false;
            // Written as i + 1 < m_count because m_count - 1 would wrap round to a huge value on
            // an empty table.
            for (std::size_t i = 0; i + 1 < m_count; ++i) {
                if (outOfOrder(m_table[i], m_table[i + 1])) {
                    std::swap(m_table[i], m_table[i + 1]);
                    swapped = true;
                }
            }
        }
    };
    exchangeSort(
        [&](const ScheduleEntry& a, const ScheduleEntry& b) { return ascending ? key(a) > key(b) : key(a) < key(b); });
    if (column == 0) {
        // Within the monthly and the weekly entries, the earlier day first
        // whichever way the modes were sorted.
        exchangeSort([](const ScheduleEntry& a, const ScheduleEntry& b) {
            // Relies on the sort by repeat having run first, which puts entries of one mode side
            // by side. Only neighbours of the same mode are swapped, so the groups stay where they
            // are.
            return a.repeat == b.repeat && a.repeat != kScheduleDaily && a.day > b.day;
        });
    }
}

}  // namespace sched
