#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quil::album {

// The strip shows three thumbnails of 80 x 60 per page.
inline constexpr int kSlotsPerPage = 3;
inline constexpr int kThumbSlotWidth = 80;
inline constexpr int kThumbSlotHeight = 60;

// The page track of the window: its top and height in client pixels.
inline constexpr int kTrackTop = 54;
inline constexpr int kTrackHeight = 35;
inline constexpr int kTrackThumbLowest = 77;

struct ThumbnailGeometry {
    int width = 0;
    int height = 0;
    int xOffset = 0;
    int yOffset = 0;
};

// The snapshot scaled down by a whole divisor so that it fits its slot,
// centred in the slot.
ThumbnailGeometry ComputeThumbnail(int width, int height);

// The name when it names a ".BMP" file (the extension in any case), else
// nothing. The name itself keeps its case: the file system tells case.
std::optional<std::string> SnapshotName(const std::string& snapFile);

struct SnapshotEntry {
    std::string path;       // the snapshot file, as the TV viewer named it
    std::string savedPath;  // last "Save As" target, empty until then
    int width = 0;
    int height = 0;
    ThumbnailGeometry thumb;
    bool saved = false;
};

enum class ClickModifier { None, Shift, Ctrl };

// The album's list of snapshots with its pages, the current page, the
// focused slot and the selection. Pages and slots count as the window shows
// them: pages from 1, slots 0-2 of the current page.
class AlbumList {
public:
    // Appends a snapshot. The first one is focused on page 1; later ones
    // move to the last page and drop focus and selection.
    void Add(SnapshotEntry entry);

    int Count() const { return static_cast<int>(m_entries.size()); }
    const std::vector<SnapshotEntry>& Entries() const { return m_entries; }
    SnapshotEntry& Entry(int index) { return m_entries.at(static_cast<size_t>(index)); }

    int PageCount() const { return (Count() + 2) / kSlotsPerPage; }
    int CurrentPage() const { return m_currentPage; }  // 0 when empty
    bool AtFirstPage() const { return m_currentPage <= 1; }
    bool AtLastPage() const { return m_currentPage >= PageCount(); }
    int FirstEntryOfPage() const { return m_currentPage > 0 ? kSlotsPerPage * m_currentPage - 2 : 0; }

    // The 0-based entry index a slot of the current page shows.
    std::optional<int> SlotEntry(int slot) const;
    int FilledSlots() const;

    bool PageUp();
    bool PageDown();
    bool Home();
    bool End();
    bool GoToPage(int page);

    int FocusedSlot() const { return m_focused; }
    bool IsSelected(int slot) const { return slot >= 0 && slot < kSlotsPerPage && m_selected[slot]; }
    std::optional<int> FocusedEntry() const;

    // A left click on a slot. False when the slot shows nothing.
    bool Click(int slot, ClickModifier modifier);
    void ClearFocus();

    // Removes the selected entries of the current page (and the focused one)
    // and returns their paths so that the caller deletes the files. The page
    // with the same number is shown, or the last one when fewer remain.
    std::vector<std::string> DeleteSelected();

    bool AnyUnsaved() const;
    std::vector<std::string> Paths() const;
    void Clear();

    // Track: the step per page (35 / pages) and the thumb's top.
    int TrackStep() const;
    int TrackThumbY(int dragOffset) const;
    // The page a press or drag at client height y picks, and the thumb's
    // drag offset it leaves. With more pages than track pixels the step is 0,
    // and the page is then taken in proportion to the height.
    int PageAtTrackY(int y) const;
    int DragOffsetAtTrackY(int y) const;

private:
    void ClearSelection();

    std::vector<SnapshotEntry> m_entries;
    int m_currentPage = 0;
    int m_focused = -1;
    bool m_selected[kSlotsPerPage] = {false, false, false};
};

}  // namespace quil::album
