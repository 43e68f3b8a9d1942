/*
 * Maps a Qt key press to the viewer's own key code, with Return and Enter sharing one code and
 * unlisted keys giving 0.
 */
#include "tv/mainwnd/qtkeys.h"

#include "tv/mainwnd/viewlogic.h"

#include <QKeyEvent>

UINT VirtualKeyOf(const QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        UINT digit = static_cast<UINT>(key - Qt::Key_0);
        // The digit is added to a base code, so each base must start a run of ten consecutive
        // codes: a keypad 7 gives Numpad0 + 7, any other 7 gives Digit0 + 7.
        return (event->modifiers() & Qt::KeypadModifier) ? viewkey::Numpad0 + digit : viewkey::Digit0 + digit;
    }
    switch (key) {
    case Qt::Key_Left: return viewkey::Left;
    case Qt::Key_Right: return viewkey::Right;
    case Qt::Key_Up: return viewkey::Up;
    case Qt::Key_Down: return viewkey::Down;
    case Qt::Key_Escape: return viewkey::Escape;
    // The panels' and the full-screen strip's own keys, passed on to them.
    case Qt::Key_Return:
    case Qt::Key_Enter: return viewkey::Return;
    case Qt::Key_E: return viewkey::E;
    case Qt::Key_T: return viewkey::T;
    case Qt::Key_F: return viewkey::F;
    case Qt::Key_M: return viewkey::M;
    case Qt::Key_S: return viewkey::S;
    case Qt::Key_V: return viewkey::V;
    case Qt::Key_F3: return viewkey::F3;
    case Qt::Key_F5: return viewkey::F5;
    default: return 0;
    }
}
