// The Channel Setup dialog's name editor on a desktop: a private X display
// with a window manager, so the popup gets the keyboard and loses its focus
// as on a person's screen. Keys are real X key events (xdotool), not Qt's.
#include "tv/channels/channel_setup_dialog.h"

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "testing/qt_app.h"
#include "testing/wait.h"
#include "testing/x_desktop.h"
#include "testing/xvfb_display.h"
#include "tv/channels/tests/tuner_fakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// Set by main() before the tests run.
const quil::test::XvfbDisplay* g_display = nullptr;

class NoOpeners : public ChannelSetupOpeners {
public:
    void SetDialogOpen(bool) override {}
    void UpdateChannelDisplay(unsigned char) override {}
    void RunAllChannelScan(CTVTuner&, QWidget*) override {}
    void RunRemapping(CTVTuner&, QWidget*) override {}
    void RunVideoStandardSetup(CTVTuner&, QWidget*) override {}
    void RunVideoBufferSetup(QWidget*) override {}
    void RunColorAdjust(QWidget*) override {}
    void RunSelectSkin(QWidget*) override {}
    void RunImageSequenceCapture(QWidget*) override {}
};

class ChannelNameEditorOnX : public ::testing::Test, protected fakes::TunerBench {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_display->Name().empty()) << g_display->Error();
        fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 20, 30);
        LoadTuner(t, "[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\n");
        ASSERT_EQ(tuner->LoadSettings(), 1);
        ASSERT_EQ(tuner->StartupCheck(), 1);
        tuner->m_nAirChannel = 1;
        dialog = std::make_unique<CChannelSetupDlg>(*tuner, openers);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(quil::test::WaitUntil([&] { return QGuiApplication::focusWindow() == dialog->windowHandle(); }, 20s,
                                          "the dialog is the active window"));
    }

    // Double-clicks the name cell of `row`, then, once the editor shows,
    // does what `person` does on the display. The editor runs its own modal
    // loop, so the steps run from a timer inside it; a deadline closes an
    // editor that never shows its field, so the test cannot hang.
    bool EditName(int row, const std::function<void(CInPlaceEditDlg&)>& person)
    {
        CChannelListCtrl* list = dialog->List();
        const QRect cell = list->visualItemRect(list->topLevelItem(row));
        const QPoint at(list->columnWidth(0) + list->columnWidth(1) + 10, cell.center().y());
        bool acted = false;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* editor = qobject_cast<CInPlaceEditDlg*>(QApplication::activePopupWidget());
            if (!editor) return;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the name editor was still open at the deadline";
                editor->close();
                editor->reject();
                return;
            }
            if (acted || !editor->windowHandle() || !editor->windowHandle()->isExposed()) return;
            acted = true;
            person(*editor);
        });
        driver.start();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        return acted;
    }

    std::string Name(int channel) { return tuner->m_table.GetRecord(CHANNEL_BAND_AIR, channel)->name; }
    std::string Cell(int row) { return dialog->List()->topLevelItem(row)->text(2).toStdString(); }

    NoOpeners openers;
    std::unique_ptr<CChannelSetupDlg> dialog;
};

// Typing starts at once, without a click into the field; Escape leaves the
// name as it was, Enter and a click elsewhere keep what was typed.
TEST_F(ChannelNameEditorOnX, EscapeKeepsTheNameEnterAndAClickElsewhereTakeTheTypedOne)
{
    const std::string display = g_display->Name();
    const struct {
        const char* how;
        std::vector<std::string> end;
        std::string name;
    } cases[] = {
        {"Escape", {"key", "Escape"}, "A7"},
        {"Return", {"key", "Return"}, "A7 News"},
        {"click elsewhere", {}, "A7 News"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::strcpy(tuner->m_table.GetRecord(CHANNEL_BAND_AIR, 7)->name, "A7");
        ASSERT_TRUE(EditName(6, [&](CInPlaceEditDlg& editor) {
            EXPECT_TRUE(quil::test::Xdotool(display, {"type", "--delay", "20", " News"}));
            // The typed keys are in the field before the editor ends.
            auto* edit = editor.findChild<QLineEdit*>(QStringLiteral("1152"));
            EXPECT_TRUE(quil::test::WaitUntil([&] { return edit->text() == QStringLiteral("A7 News"); }, 20s,
                                              "the typed keys reach the field"));
            if (!c.end.empty()) {
                EXPECT_TRUE(quil::test::Xdotool(display, c.end));
                return;
            }
            const QPoint outside = dialog->mapToGlobal(QPoint(dialog->width() - 5, dialog->height() - 5));
            EXPECT_TRUE(quil::test::Xdotool(
                display, {"mousemove", std::to_string(outside.x()), std::to_string(outside.y()), "click", "1"}));
        }));
        EXPECT_EQ(Name(7), c.name);
        EXPECT_EQ(Cell(6), c.name);
        EXPECT_TRUE(boxes.Texts().empty());
    }
}

}  // namespace

int main(int argc, char** argv) { return quil::test::RunWindowTestsOnXDisplay(argc, argv, g_display); }
