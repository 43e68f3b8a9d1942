#include "platform/dialog_title.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

namespace quil {

namespace {
// The window manager's buttons and margins beside a dialog's title.
constexpr int kTitleBarButtonsWidth = 140;
}  // namespace

void MakeRoomForTitle(QWidget& dialog)
{
    QFont title = dialog.font();
    title.setBold(true);
    const int width = QFontMetrics(title).horizontalAdvance(dialog.windowTitle()) + kTitleBarButtonsWidth;
    if (dialog.minimumWidth() < width) dialog.setMinimumWidth(width);
}

}  // namespace quil
