// Clicks on a skinned panel's buttons as the user makes them, for the tests
// that drive the viewer through its panels.
#pragma once

#include "tv/panels/panelwnd.h"

#include <QTest>
#include <gtest/gtest.h>

namespace quil::viewer_test {

// The id of the panel's button that shows `symbol`, or 0.
inline int ButtonOf(CPanelWnd& panel, PanelSymbol symbol)
{
    for (const PanelButtonLayout& button : panel.Logic().Layout().buttons)
        if (button.symbol == symbol) return button.id;
    return 0;
}

inline QPoint Centre(const RECT& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Over the rectangle's centre, press, release.
inline void Click(QWidget& widget, const RECT& rect)
{
    const QPoint p = Centre(rect);
    QTest::mouseMove(&widget, p);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, p);
}

inline void ClickPanelButton(CPanelWnd& panel, PanelSymbol symbol)
{
    const int id = ButtonOf(panel, symbol);
    ASSERT_NE(id, 0) << "the panel has no such button";
    Click(panel, panel.Logic().ButtonRect(id));
}

}  // namespace quil::viewer_test
