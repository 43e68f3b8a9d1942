// The CD-audio panel program as the viewer and the remote start it, on a
// session bus of the test's own: however often it is started, one panel
// runs. Without a drive the first start waits on its message; a second
// start finds that panel and ends at once instead of waiting beside it.
#include "common/window_titles.h"
#include "platform/windowbus.h"
#include "testing/qt_app.h"
#include "testing/session_bus.h"
#include "testing/wait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

class RondiscStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_program = QString::fromStdString((std::filesystem::path(bin) / "rondisc").string());
        ASSERT_TRUE(std::filesystem::exists(m_program.toStdString()));
        ASSERT_TRUE(m_data.isValid());
        // Before the first bus call of this process: it connects once.
        m_bus.emplace();
        ASSERT_FALSE(m_bus->Address().empty()) << m_bus->Error();
        quil::test::EnsureQApplication();
    }

    void TearDown() override
    {
        for (auto& panel : m_panels) {
            if (panel->state() == QProcess::NotRunning) continue;
            panel->kill();
            panel->waitForFinished(10000);
        }
        m_bus.reset();
    }

    QProcess& StartPanel()
    {
        auto panel = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MORVIX_WINDIR", m_data.path());
        env.insert("XDG_RUNTIME_DIR", m_data.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        panel->setProcessEnvironment(env);
        panel->start(m_program, {});
        m_panels.push_back(std::move(panel));
        return *m_panels.back();
    }

    QString m_program;
    QTemporaryDir m_data;
    std::optional<quil::test::PrivateSessionBus> m_bus;
    std::vector<std::unique_ptr<QProcess>> m_panels;
};

TEST_F(RondiscStart, ASecondStartFindsTheFirstPanelAndEnds)
{
    QProcess& first = StartPanel();
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first start holds the title even while it waits on its message
    // about the missing drive (or plays, where a drive is found).
    ASSERT_TRUE(quil::test::WaitUntil([] { return static_cast<bool>(quil::FindWindow(kCdPanelTitle)); }, 30s,
                                      "the first panel takes its title"));
    for (int again = 0; again < 2; ++again) {
        QProcess& next = StartPanel();
        EXPECT_TRUE(quil::test::WaitUntil([&] { return next.state() == QProcess::NotRunning; }, 30s,
                                          "a further start ends by itself"));
        EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(next.exitCode(), 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running) << "the one panel stays";
}

}  // namespace
