/*
 * Keeps the snapshots in order of arrival and shows them page by page. Pages count from 1, and
 * page 0 means the list is empty. Focus and selection are slots of the current page, not entries,
 * so a page change clears the selection and fits the focus to the new page; SlotEntry turns a slot
 * into an entry index. The track methods convert between pages and pixels with one shared step, so
 * thumb and pointer agree.
 */
#include "album/core/album_list.h"

#include <algorithm>
#include <cctype>

namespace quil::album {

ThumbnailGeometry ComputeThumbnail(int width, int height)
{
    ThumbnailGeometry g;
    if (width <= 0 || height <= 0) return g;
    // The divisor is one more than the whole quotient, so the result stays within the slot. The
    // larger of the two serves both sides to keep the proportions: in an 80 by 60 slot, 640x480
    // gives 9 and 9, so 71x53 with offsets 4 and 3.
    const int sx = width < kThumbSlotWidth ? 1 : width / kThumbSlotWidth + 1;
    const int sy = height < kThumbSlotHeight ? 1 : height / kThumbSlotHeight + 1;
    const int d = std::max(sx, sy);
    g.width = width / d;
    g.height = height / d;
    g.xOffset = (kThumbSlotWidth - g.width) / 2;
    g.yOffset = (kThumbSlotHeight - g.height) / 2;
    return g;
}

std::optional<std::string> SnapshotName(const std::string& snapFile)
{
    std::string upper = snapFile;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto dot = upper.rfind('.');
    const auto slash = upper.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "shots.d/pic" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    if (upper.substr(dot) != ".BMP") return std::nullopt;
    // Upper case served only the comparison; the name goes back as it was written.
    return snapFile;
}

void AlbumList::Add(SnapshotEntry entry)
{
    m_entries.push_back(std::move(entry));
    ClearSelection();
    // The first picture is focused at once; later ones show the last page with nothing focused.
    if (m_entries.size() == 1) {
        m_currentPage = 1;
        m_focused = 0;
        return;
    }
    m_focused = -1;
    m_currentPage = PageCount();
}

std::optional<int> AlbumList::SlotEntry(int slot) const
{
    if (slot < 0 || slot >= kSlotsPerPage || m_currentPage == 0) return std::nullopt;
    const int index = FirstEntryOfPage() - 1 + slot;
    if (index >= Count()) return std::nullopt;
    return index;
}

int AlbumList::FilledSlots() const
{
    int n = 0;
    for (int slot = 0; slot < kSlotsPerPage; ++slot) n += SlotEntry(slot) ? 1 : 0;
    return n;
}

bool AlbumList::GoToPage(int page)
{
    if (page < 1 || page > PageCount() || page == m_currentPage) return false;
    ClearSelection();
    // Must precede the FilledSlots call, which counts the current page: focus on slot 2 moves to
    // slot 0 on a page with one picture.
    m_currentPage = page;
    // The focus stays on a picture of the page now shown (the same slot, or
    // the page's last picture when it holds fewer), so Save As and Wallpaper
    // act on what the user sees without another click.
    if (m_focused >= 0) m_focused = std::min(m_focused, FilledSlots() - 1);
    return true;
}

bool AlbumList::PageUp() { return !AtFirstPage() && GoToPage(m_currentPage - 1); }
bool AlbumList::PageDown() { return !AtLastPage() && GoToPage(m_currentPage + 1); }
bool AlbumList::Home() { return GoToPage(1); }
bool AlbumList::End() { return GoToPage(PageCount()); }

std::optional<int> AlbumList::FocusedEntry() const { return m_focused >= 0 ? SlotEntry(m_focused) : std::nullopt; }

bool AlbumList::Click(int slot, ClickModifier modifier)
{
    if (!SlotEntry(slot)) return false;
    const int previous = m_focused;
    switch (modifier) {
    case ClickModifier::None: ClearSelection(); break;
    case ClickModifier::Shift:
        if (previous >= 0) {
            const int low = std::min(previous, slot);
            const int high = std::max(previous, slot);
            // The range replaces the earlier selection. Focus then moves to the clicked slot,
            // where the next range starts.
            for (int i = 0; i < kSlotsPerPage; ++i) m_selected[i] = i >= low && i <= high;
        }
        break;
    case ClickModifier::Ctrl:
        // The focused slot may not be selected yet, as after Add or a page change, so it joins the
        // selection here.
        if (previous >= 0) m_selected[previous] = true;
        break;
    }
    m_focused = slot;
    m_selected[slot] = true;
    return true;
}

void AlbumList::ClearFocus()
{
    m_focused = -1;
    ClearSelection();
}

std::vector<std::string> AlbumList::DeleteSelected()
{
    std::vector<std::string> removed;
    if (m_focused < 0 || m_entries.empty()) return removed;
    const int page = m_currentPage;
    std::vector<int> doomed;
    for (int slot = 0; slot < kSlotsPerPage; ++slot) {
        const auto index = SlotEntry(slot);
        // The focused picture goes too, even when its slot is not selected.
        if (index && (m_selected[slot] || slot == m_focused)) doomed.push_back(*index);
    }
    // Erasing from the back keeps the remaining indices valid: removing entry 3 first would shift
    // entry 5 to 4. The paths are put back in list order below.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        removed.push_back(m_entries[static_cast<size_t>(*it)].path);
        m_entries.erase(m_entries.begin() + *it);
    }
    ClearFocus();
    // Deleting the only picture of page 3 leaves two pages, so page 2 is shown.
    m_currentPage = m_entries.empty() ? 0 : std::min(page, PageCount());
    std::reverse(removed.begin(), removed.end());
    return removed;
}

bool AlbumList::AnyUnsaved() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const SnapshotEntry& e) { return !e.saved; });
}

std::vector<std::string> AlbumList::Paths() const
{
    std::vector<std::string> paths;
    for (const auto& e : m_entries) paths.push_back(e.path);
    return paths;
}

void AlbumList::Clear()
{
    m_entries.clear();
    m_currentPage = 0;
    ClearFocus();
}

// Whole pixels per page; it becomes 0 when there are more pages than pixels.
int AlbumList::TrackStep() const { return PageCount() > 0 ? kTrackHeight / PageCount() : 0; }

int AlbumList::TrackThumbY(int dragOffset) const
{
    const int step = TrackStep();
    const int y = kTrackTop + std::max(0, m_currentPage - 1) * step + dragOffset;
    return std::min(y, kTrackThumbLowest);
}

int AlbumList::PageAtTrackY(int y) const
{
    const int pages = PageCount();
    if (pages == 0) return 0;
    const int dy = std::clamp(y - kTrackTop, 0, kTrackHeight - 1);
    const int step = TrackStep();
    // With a step of 0 the page is found by proportion. Otherwise the division's remainder can
    // point past the end: 35 pixels and 4 pages give a step of 8, and pixel 33 gives 5, clamped to
    // 4.
    const int page = step > 0 ? dy / step + 1 : dy * pages / kTrackHeight + 1;
    return std::clamp(page, 1, pages);
}

int AlbumList::DragOffsetAtTrackY(int y) const
{
    const int step = TrackStep();
    // A single page has nowhere to drag to, and a step of 0 would make the remainder below divide
    // by zero.
    if (Count() <= kSlotsPerPage || step == 0) return 0;
    const int dy = std::clamp(y - kTrackTop, 0, kTrackHeight - 1);
    return dy % step;
}

void AlbumList::ClearSelection()
{
    for (bool& s : m_selected) s = false;
}

}  // namespace quil::album
