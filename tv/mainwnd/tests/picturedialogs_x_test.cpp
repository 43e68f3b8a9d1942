// Color Adjustment on a desktop: a private X display with a window manager,
// where Escape is a real key and the close box is the window manager's
// close request, as a person gives them.
#include "tv/mainwnd/picturedialogs.h"

#include "testing/qt_app.h"
#include "testing/wait.h"
#include "testing/x_desktop.h"
#include "testing/xvfb_display.h"
#include "tv/mainwnd/tests/picture_bench.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Row = CColorAdjustDlg::Row;

// Runs the colour dialog modally once for each way of closing it and compares the device's values
// before and after. While exec() blocks, a repeating timer waits for focus, moves the four bars
// and then sends real input through xdotool; the checks after exec() run once the dialog has
// closed. main hands this pointer to the runner, and it must point at a display before SetUp reads
// its name.
const quil::test::XvfbDisplay* g_display = nullptr;

class ColorAdjustOnX : public quil::test::WindowTest, protected PictureBench {
protected:
    static void SetUpTestSuite() { RegisterTestDeviceProvider(); }
    void SetUp() override
    {
        // An empty name ends SetUp here with the display's error text, and the test body is then
        // not run.
        ASSERT_FALSE(g_display->Name().empty()) << g_display->Error();
        ASSERT_NO_FATAL_FAILURE(SetUpGraph());
        ConnectBox();
    }
    void TearDown() override { TearDownGraph(); }
};

// The bars apply at once; every way out but OK puts back what the device
// had when the dialog opened.
TEST_F(ColorAdjustOnX, EscapeAndTheCloseBoxRestoreTheValuesReadAtOpenOkKeeps)
{
    const std::string display = g_display->Name();
    const struct {
        const char* how;
        // Empty means no key is sent and the driver clicks the OK button with the mouse instead.
        std::vector<std::string> keys;
        bool kept;
    } cases[] = {
        {"Escape", {"key", "Escape"}, false},
        {"close box", {"key", "alt+F4"}, false},
        {"OK", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each start value differs from its counterpart in moved (100 against 180, 12 against 5),
        // so a single control left unrestored shows up.
        graph.SetColorControl(kColorBrightness, 100);
        graph.SetColorControl(kColorContrast, 12);
        graph.SetColorControl(kColorSaturation, 3);
        graph.SetColorControl(kColorHue, 40);
        const std::vector<long> atOpen = Device();
        const std::vector<long> moved{180, 5, 9, 200};
        CColorAdjustDlg dialog(graph);
        bool acted = false;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!dialog.isVisible()) return;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the dialog was still open at the deadline";
                // Ends exec(), so a dialog that ignores the input fails the test instead of
                // hanging it.
                dialog.done(QDialog::Accepted);
                return;
            }
            // Keys go to the focused window, so input sent sooner could miss the dialog; acted
            // keeps later ticks from sending it twice.
            if (acted || QGuiApplication::focusWindow() != dialog.windowHandle()) return;
            acted = true;
            dialog.Bar(Row::Brightness)->setValue(static_cast<int>(moved[0]));
            dialog.Bar(Row::Contrast)->setValue(static_cast<int>(moved[1]));
            dialog.Bar(Row::Saturation)->setValue(static_cast<int>(moved[2]));
            dialog.Bar(Row::Hue)->setValue(static_cast<int>(moved[3]));
            EXPECT_EQ(Device(), moved);
            if (!c.keys.empty()) {
                EXPECT_TRUE(quil::test::Xdotool(display, c.keys));
                return;
            }
            QDialogButtonBox* buttons = dialog.findChild<QDialogButtonBox*>();
            // A failure here leaves only the lambda; acted is already set, so the deadline closes
            // the dialog.
            ASSERT_TRUE(buttons);
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            const QPoint at = ok->mapToGlobal(ok->rect().center());
            EXPECT_TRUE(quil::test::Xdotool(
                display, {"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}));
        });
        driver.start();
        dialog.exec();
        EXPECT_TRUE(acted);
        // After Escape the device must read 100, 12, 3, 40 again; after OK it keeps 180, 5, 9,
        // 200.
        EXPECT_EQ(Device(), c.kept ? moved : atOpen);
        EXPECT_TRUE(messages.empty());
    }
}

}  // namespace

int main(int argc, char** argv) { return quil::test::RunWindowTestsOnXDisplay(argc, argv, g_display); }
