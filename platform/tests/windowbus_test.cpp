/*
 * Checks the window bus from both sides: windows that live in the test process, and windows of a
 * separate peer program started as a child. A global environment provides the session bus and the
 * QCoreApplication that registering and bus traffic need. The tests pump the event loop by hand,
 * because queued posts and sends from other threads reach a handler only when its thread processes
 * events. The cross-program tests read the peer's stdout to learn when it is ready, then talk to
 * it through the same FindWindow, SendMessage and PostMessage calls as for local windows.
 */
#include "platform/windowbus.h"
#include "platform/winmsg.h"

#include "platform/tests/window_peer_messages.h"
#include "testing/session_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using namespace quil::test;

// Tests run under a private session bus; run alone, this starts one.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // An address that is set but empty counts as no bus.
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) {
            m_bus.emplace();
            ASSERT_FALSE(m_bus->Address().empty()) << m_bus->Error();
        }
        // QCoreApplication keeps references to argc and argv for its whole life, so they must
        // outlive this function.
        static int argc = 1;
        static char name[] = "platform_windowbus_test";
        static char* argv[] = {name, nullptr};
        m_app = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        // The application goes before the bus it talks to.
        delete m_app;
        m_bus.reset();
    }

private:
    std::optional<PrivateSessionBus> m_bus;
    QCoreApplication* m_app = nullptr;
};

// Runs during static initialisation, so the environment is known before the tests start;
// googletest takes ownership of the object.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// Titles carry the process id: test processes may share one bus.
std::string Unique(const std::string& title) { return title + " " + std::to_string(::getpid()); }

void ProcessEventsFor(int ms)
{
    // Runs for the full time even when the queue empties early, so a message that arrives late in
    // the interval is still handled.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(WindowBus, BusNameFromTitle)
{
    // Letters are upper-cased and digits kept; other bytes, the non-ASCII 0xE9 included, become
    // one underscore each. The prefix has 20 characters, so 400 x's would give 420 and are cut to
    // 255.
    EXPECT_EQ(quil::WindowBusName("MORVIX View 2K"), "org.quiltv.Window.W_MORVIX_VIEW_2K");
    EXPECT_EQ(quil::WindowBusName("Schedule Transmit"), "org.quiltv.Window.W_SCHEDULE_TRANSMIT");
    EXPECT_EQ(quil::WindowBusName("a-b.c\xe9"), "org.quiltv.Window.W_A_B_C_");
    EXPECT_EQ(quil::WindowBusName(std::string(400, 'x')).size(), 255u);
}

TEST(WindowBus, InProcessWindows)
{
    std::thread::id handlerThread;
    std::vector<LPARAM> got;
    // The handler writes to locals by reference; they are declared before the window, so they
    // outlive it.
    auto window = quil::RegisterWindow(Unique("Local Window"), [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        handlerThread = std::this_thread::get_id();
        got.push_back(l);
        return msg == WM_USER ? static_cast<LRESULT>(w) * 3 : 0;
    });
    ASSERT_TRUE(window);
    EXPECT_EQ(window->BusState(), quil::BusNameState::Owned);

    quil::WindowHandle h = quil::FindWindow(Unique("LOCAL window"));
    ASSERT_TRUE(h);
    EXPECT_TRUE(h.IsLocal()) << "this program's windows come first";
    EXPECT_EQ(h, window->Handle());
    EXPECT_EQ(quil::FindWindow(nullptr, Unique("local WINDOW").c_str()), h);

    // On the window's own thread a send is a direct call: 5 * 3 = 15 comes back before the next
    // line runs.
    EXPECT_EQ(quil::SendMessage(h, WM_USER, 5, 1), 15);
    EXPECT_TRUE(quil::PostMessage(h, WM_USER + 1, 0, 2));
    EXPECT_EQ(got, std::vector<LPARAM>{1}) << "a post waits for the event loop";
    ProcessEventsFor(50);
    EXPECT_EQ(got, (std::vector<LPARAM>{1, 2}));

    // From another thread a send waits while the UI thread runs the handler.
    std::optional<LRESULT> fromWorker;
    // The worker blocks until this thread runs the handler, so events must be processed before the
    // join; joining first would deadlock.
    std::thread worker([&] { fromWorker = quil::SendMessage(h, WM_USER, 7, 3); });
    QDeadlineTimer deadline(10000);
    while (!fromWorker && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(fromWorker, 21);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());

    // The handle keeps its old id, and ids are not handed out again, so each use of it from here
    // on fails instead of reaching a later window.
    window.reset();
    EXPECT_FALSE(quil::IsWindow(h));
    EXPECT_FALSE(quil::FindWindow(Unique("Local Window")));
    EXPECT_FALSE(quil::SendMessage(h, WM_USER, 1, 1));
    EXPECT_FALSE(quil::PostMessage(h, WM_USER, 1, 1));
}

TEST(WindowBus, HandlerMayCloseItsOwnWindow)
{
    // Declared apart from its assignment so that the handler can capture the variable and reset
    // it.
    std::unique_ptr<quil::RegisteredWindow> window;
    window = quil::RegisterWindow(Unique("Closing"), [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CLOSE) window.reset();
        return 1;
    });
    quil::WindowHandle h = window->Handle();
    // The window is destroyed in the middle of this call, yet the handler's 1 must still come
    // back: Dispatch holds its own reference to the handler, and the endpoint's deletion is
    // deferred.
    EXPECT_EQ(quil::SendMessage(h, WM_CLOSE, 0, 0), 1);
    EXPECT_FALSE(window);
    ProcessEventsFor(20);
    EXPECT_FALSE(quil::IsWindow(h));
}

// Runs the peer program as a child for the length of a test. Its arguments are the title to
// register and the title of this program's window; its stdout carries the answers line by line.
class PeerProcess {
public:
    PeerProcess(const std::string& title, const std::string& callerTitle,
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        QString program = QCoreApplication::applicationDirPath() + "/platform_window_peer";
        // Only stderr is forwarded to the test's output; stdout stays readable here.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProcessEnvironment(env);
        m_process.start(program, {QString::fromStdString(title), QString::fromStdString(callerTitle)});
    }
    ~PeerProcess()
    {
        // A failed assertion can leave the test while the peer still runs and holds its bus name,
        // so it is killed and reaped here.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The peer's first line: READY or TAKEN.
    std::string FirstLine()
    {
        // Each call takes one line off the stream, so a second call returns the peer's next line.
        if (!m_process.waitForStarted(10000)) return "<not started>";
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000)) return "<no answer>";
        return m_process.readLine().trimmed().toStdString();
    }
    bool WaitForExit() { return m_process.waitForFinished(10000); }

private:
    QProcess m_process;
};

TEST(WindowBus, TwoPrograms)
{
    const std::string callerTitle = Unique("Bus Caller");
    // Doubles the value for the peer's call back into this program; the -1 makes an unexpected
    // message visible in the result.
    auto caller = quil::RegisterWindow(callerTitle, [](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        return msg == kCallerEcho ? static_cast<LRESULT>(w) * 2 : -1;
    });
    ASSERT_EQ(caller->BusState(), quil::BusNameState::Owned);

    const std::string peerTitle = Unique("Peer Window");
    PeerProcess peer(peerTitle, callerTitle);
    ASSERT_EQ(peer.FirstLine(), "READY");

    // Found in another program, whatever the case of the title.
    quil::WindowHandle h = quil::FindWindow(Unique("pEER wINDOW"));
    ASSERT_TRUE(h);
    EXPECT_FALSE(h.IsLocal());
    EXPECT_TRUE(quil::IsWindow(h));

    EXPECT_EQ(quil::SendMessage(h, kPeerAdd, 40, 2), 42);
    // 0xFFFFFFFF + (-1) is 0xFFFFFFFE only in 64-bit arithmetic; parameters cut to signed 32 bits
    // would give -2.
    EXPECT_EQ(quil::SendMessage(h, kPeerAdd, 0xFFFFFFFFull, -1), 0xFFFFFFFEll) << "64-bit parameters cross";
    for (LPARAM v : {3, 1, 4}) EXPECT_TRUE(quil::PostMessage(h, kPeerRecord, 0, v));
    // Posts and sends from one program arrive in the order made.
    EXPECT_EQ(quil::SendMessage(h, kPeerPostedCount, 0, 0), 3);
    // The digits of 314 are the posted values 3, 1, 4 in order; a plain sum would be 8 and say
    // nothing about order.
    EXPECT_EQ(quil::SendMessage(h, kPeerPostedSum, 0, 0), 314);

    // The receiver sends back to us while we wait for its answer.
    EXPECT_EQ(quil::SendMessage(h, kPeerSendBack, 21, 0), 1042);
    // A worker thread of this program may send too.
    std::optional<LRESULT> fromWorker;
    // Joining at once works here, unlike with a local window: the answer comes from the peer, and
    // the worker waits in an event loop of its own.
    std::thread([&] { fromWorker = quil::SendMessage(h, kPeerAdd, 1, 2); }).join();
    EXPECT_EQ(fromWorker, 3);
    // The receiver runs its own event loop inside the handler.
    EXPECT_EQ(quil::SendMessage(h, kPeerPump, 0, 0), 77);

    // A second program with the same title learns it is not the first.
    PeerProcess second(Unique("PEER WINDOW"), callerTitle);
    EXPECT_EQ(second.FirstLine(), "TAKEN");
    auto mine = quil::RegisterWindow(peerTitle, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_EQ(mine->BusState(), quil::BusNameState::TakenByOther);
    // Must go before the last checks, or FindWindow(peerTitle) would find this local window.
    mine.reset();

    // Gone: no answer, and posts fail.
    EXPECT_TRUE(quil::PostMessage(h, WM_CLOSE, 0, 0));
    // The peer's bus name is released when it exits, so the failures below can be expected only
    // after this wait.
    ASSERT_TRUE(peer.WaitForExit());
    EXPECT_FALSE(quil::SendMessage(h, kPeerAdd, 1, 1));
    EXPECT_FALSE(quil::PostMessage(h, kPeerRecord, 0, 1));
    EXPECT_FALSE(quil::IsWindow(h));
    EXPECT_FALSE(quil::FindWindow(peerTitle));
}

TEST(WindowBus, WithoutABusWindowsStillWorkInTheirProgram)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changes the child's environment only; this process keeps its bus.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    PeerProcess peer(Unique("Lonely"), "nobody", env);
    EXPECT_EQ(peer.FirstLine(), "NOBUS");
    EXPECT_EQ(peer.FirstLine(), "5");
    EXPECT_TRUE(peer.WaitForExit());
}

// The window bus's log lines, as the category's handler gets them.
struct WindowBusLog {
    // Static because a Qt message handler is a plain function pointer and cannot carry state.
    static inline QStringList lines;
    static void Collect(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QString(context.category) == "quil.windowbus") lines << text;
    }
};

// Quiet by default; switched on, it says once why a window is not on the
// bus (its title is held by another program).
TEST(WindowBus, LogSaysWhyAWindowIsNotOnTheBusOnlyWhenSwitchedOn)
{
    const QtMessageHandler previous = qInstallMessageHandler(&WindowBusLog::Collect);
    for (bool on : {false, true}) {
        QLoggingCategory::setFilterRules(on ? "quil.windowbus=true" : "");
        WindowBusLog::lines.clear();
        const std::string title = Unique(on ? "Logged twice" : "Quiet twice");
        auto first = quil::RegisterWindow(title, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        // Each window has its own bus connection, so the second one is refused the name even
        // though the holder is in this same process.
        auto second = quil::RegisterWindow(title, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_EQ(second->BusState(), quil::BusNameState::TakenByOther);
        const QStringList refused = WindowBusLog::lines.filter("another program holds");
        if (!on) {
            // Quiet means no line at all, including the one for the window that did get its name.
            EXPECT_TRUE(WindowBusLog::lines.isEmpty()) << WindowBusLog::lines.join("\n").toStdString();
            continue;
        }
        // The first window logs its success too, hence the filter; the count is asserted before
        // refused[0] is read.
        ASSERT_EQ(refused.size(), 1) << WindowBusLog::lines.join("\n").toStdString();
        EXPECT_TRUE(refused[0].contains(QString::fromStdString(quil::WindowBusName(title))))
            << refused[0].toStdString();
    }
    QLoggingCategory::setFilterRules("");
    qInstallMessageHandler(previous);
}

}  // namespace
