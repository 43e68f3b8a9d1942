// The editor's table of jobs and everything done to it: adding with the
// clash test, editing, deleting, switching on and off and sorting. No
// window here; the dialog shows what this holds and asks the questions.
#pragma once

#include "common/schedule_entry.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

namespace sched {

// Whether two jobs may fall on the same date, judged from `today` (local
// time): a monthly day against a weekday counts in the months from this
// one through December.
bool DatesCanCoincide(const ScheduleEntry& candidate, const ScheduleEntry& other, const std::tm& today);

// Two jobs clash when their dates can coincide and they start in the same
// hour, either at the same minute or with the other one ending later.
bool Clashes(const ScheduleEntry& candidate, const ScheduleEntry& other, const std::tm& today);

// The values the entry editor accepts: hour 0-23, minute 0-59, length
// 1-999, channel 1-125, day 1-31 (monthly), 1-7 (weekly), any (daily), and
// action, quality, source and repeat among their choices.
bool EntryInRange(const ScheduleEntry& entry);

// A new job as the entry editor first shows it.
ScheduleEntry NewEntryDefaults();

// One list row's texts.
struct ScheduleRow {
    std::string day, time, length, source, action, quality, description;
    bool on = true;
};
ScheduleRow FormatRow(const ScheduleEntry& entry);

// The clock texts beside the list: "2026 06 01" and "07 : 05 : 09".
std::string FormatClockDate(const std::tm& now);
std::string FormatClockTime(const std::tm& now);

enum class AddResult { Added, Conflict, Full };

class ScheduleBook {
public:
    static constexpr int kSortColumns = 6;  // "Description" does not sort

    ScheduleBook() = default;

    // Takes a table read from the file: the used entries are the leading
    // slots with day and minute not negative; the slots after them are
    // emptied so that a save writes a clean file. Clears the changed flag.
    void Load(const ScheduleTable& table);
    // The empty table (a file that could not be read); clears the flag.
    void LoadEmpty() { Load(ScheduleTable{}); }

    const ScheduleTable& Table() const { return m_table; }
    std::size_t Count() const { return m_count; }
    const ScheduleEntry& At(std::size_t row) const { return m_table.at(row); }
    bool Changed() const { return m_changed; }

    // The first used entry (other than `exclude`) the candidate clashes with.
    std::optional<std::size_t> FindConflict(const ScheduleEntry& candidate, std::optional<std::size_t> exclude,
                                            const std::tm& today) const;

    // A confirmed new job: switched on and appended unless it clashes or
    // the table is full. Marks the table changed in every case, as the
    // user did confirm a change.
    AddResult Add(const ScheduleEntry& entry, const std::tm& today);
    // A confirmed edit of `row`: every field but the on/off state, unless
    // it clashes with another entry. False on a clash or a row not in use.
    bool Edit(std::size_t row, const ScheduleEntry& entry, const std::tm& today);
    // Removes the row; later entries move up with all their fields.
    bool Delete(std::size_t row);
    void DeleteAll();
    // Switches the row's job on or off.
    bool Toggle(std::size_t row);

    // A click on header `column` (0-6). Odd clicks sort ascending, even
    // ones descending; "Description" sorts again by the previous column.
    void ClickColumn(int column);
    int SortCounter() const { return m_sortCounter; }
    int SortColumn() const { return m_sortColumn; }

private:
    void Sort(int column, bool ascending);

    ScheduleTable m_table{};
    std::size_t m_count = 0;
    bool m_changed = false;
    int m_sortCounter = 0;
    int m_sortColumn = 0;
};

}  // namespace sched
