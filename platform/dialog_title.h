// Dialogs with short contents and a long title: the window manager cuts a
// title that does not fit beside its buttons ("Confirm... sword").
#pragma once

class QWidget;

namespace quil {

// Makes `dialog` at least wide enough for its window title, in the bold
// face title bars use, beside the window manager's buttons and margins.
// Call once the title is set.
void MakeRoomForTitle(QWidget& dialog);

}  // namespace quil
