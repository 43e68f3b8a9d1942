/*
 * Finds the control or slot under a point by testing rectangles whose right and bottom edges lie
 * outside.
 */
#include "album/core/album_layout.h"

namespace quil::album {

namespace {
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

// Slots are 80 by 60, 90 apart: slot 1 covers x 106 to 185.
RECT SlotRect(int slot) { return {16 + 90 * slot, 41, 96 + 90 * slot, 101}; }

int ControlAt(int x, int y)
{
    for (const auto& c : kControls)
        if (Inside(c.rect, x, y)) return c.id;
    return 0;
}

int SlotAt(int x, int y)
{
    for (int slot = 0; slot < 3; ++slot)
        if (Inside(SlotRect(slot), x, y)) return slot;
    return -1;
}

const Control* FindControl(int id)
{
    for (const auto& c : kControls)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace quil::album
