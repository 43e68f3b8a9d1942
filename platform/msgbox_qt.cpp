// The Qt face of the message-box seam. Linked into every program that links
// quil_platform_qt, it plugs itself in before main() runs.
#include "platform/msgbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

std::vector<ButtonSpec> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ShowQtMessageBox(const quil::MessageBoxCall& call, bool* shown)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Widgets live on the UI thread only; elsewhere the caller falls back.
    if (!app || QThread::currentThread() != app->thread()) {
        *shown = false;
        return 0;
    }
    std::vector<ButtonSpec> buttons = ButtonsOf(call.type);
    // A tool window (an on-screen display) goes away by itself, often
    // because this very box took its activation: the box never hangs off one.
    QWidget* parent = QApplication::activeWindow();
    while (parent && parent->windowType() == Qt::Tool) parent = parent->parentWidget();
    if (parent) parent = parent->window();
    // Held by a guard, not on the stack: a parent that goes while the box
    // waits deletes the box with it, and nothing deletes it a second time.
    QPointer<QMessageBox> box =
        new QMessageBox(IconOf(call.type), QString::fromLocal8Bit(call.caption.c_str()),
                        QString::fromLocal8Bit(call.text.c_str()), QMessageBox::NoButton, parent);
    for (const auto& b : buttons) box->addButton(b.button);
    // A short text would make the box narrower than its caption, which the
    // title bar then cuts ("MO...2K"): a spacer keeps room for the caption
    // beside the window manager's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont title = box->font();
        title.setBold(true);
        const int width = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 140;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    std::size_t def = (call.type & MB_DEFMASK) >> 8;
    if (def < buttons.size()) box->setDefaultButton(buttons[def].button);
    if (call.type & (MB_SYSTEMMODAL | MB_TOPMOST)) box->setWindowFlag(Qt::WindowStaysOnTopHint);
    int result = box->exec();
    delete box.data();
    *shown = true;
    for (const auto& b : buttons)
        if (result == b.button) return b.answer;
    // Closed without a button (by the person or by the program, a dialog
    // below it going away): the answer that changes nothing. Windows answers
    // Cancel where there is one; a Yes/No box answers No, never Yes.
    for (int safe : {IDCANCEL, IDNO})
        for (const auto& b : buttons)
            if (b.answer == safe) return safe;
    return buttons.front().answer;
}

const bool g_registered = [] {
    quil::SetGuiMessageBox(&ShowQtMessageBox);
    return true;
}();

}  // namespace
