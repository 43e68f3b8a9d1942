// The other program of the window-bus test: registers a window and answers
// the test's messages. Usage: platform_window_peer <title> <caller title>
#include "platform/windowbus.h"
#include "platform/winmsg.h"

#include "platform/tests/window_peer_messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const std::string callerTitle = argv[2];
    LPARAM postedSum = 0;
    int postedCount = 0;
    auto window = quil::RegisterWindow(argv[1], [&](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        using namespace quil::test;
        switch (msg) {
        case kPeerAdd: return static_cast<LRESULT>(wParam) + lParam;
        case kPeerRecord:
            // Order matters: each posted value shifts the sum.
            postedSum = postedSum * 10 + lParam;
            ++postedCount;
            return 0;
        case kPeerPostedSum: return postedSum;
        case kPeerPostedCount: return postedCount;
        case kPeerSendBack: {
            // Calls the caller while the caller still waits for this answer.
            auto back = quil::SendMessage(quil::FindWindow(callerTitle), kCallerEcho, wParam, 0);
            return back ? *back + 1000 : -1;
        }
        case kPeerPump: {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
            return 77;
        }
        case WM_CLOSE: QTimer::singleShot(0, &app, &QCoreApplication::quit); return 0;
        }
        return -2;
    });
    const quil::BusNameState state = window->BusState();
    std::printf("%s\n", state == quil::BusNameState::Owned          ? "READY"
                        : state == quil::BusNameState::TakenByOther ? "TAKEN"
                                                                    : "NOBUS");
    std::fflush(stdout);
    if (state != quil::BusNameState::Owned) {
        // Without the bus the window still answers within its own program.
        auto self = quil::SendMessage(quil::FindWindow(argv[1]), quil::test::kPeerAdd, 2, 3);
        std::printf("%lld\n", self ? static_cast<long long>(*self) : -1LL);
        return 3;
    }
    return app.exec();
}
