// Stands in for another program of the session: sends the viewer window
// messages over the session bus and prints each answer on its own line
// ("none" when no such window is found, "gone" when it did not answer).
//
//   viewer_bus_peer TITLE MSG WPARAM LPARAM [MSG WPARAM LPARAM ...]
#include "platform/windowbus.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: viewer_bus_peer TITLE MSG WPARAM LPARAM [...]\n");
        return 2;
    }
    const std::string title = argv[1];
    for (int i = 2; i + 2 < argc; i += 3) {
        const auto msg = static_cast<UINT>(std::stoul(argv[i]));
        const auto wParam = static_cast<WPARAM>(std::stoull(argv[i + 1]));
        const auto lParam = static_cast<LPARAM>(std::stoll(argv[i + 2]));
        const quil::WindowHandle window = quil::FindWindow(title);
        if (!window) {
            std::printf("none\n");
            continue;
        }
        const auto answer = quil::SendMessage(window, msg, wParam, lParam);
        if (answer)
            std::printf("%lld\n", static_cast<long long>(*answer));
        else
            std::printf("gone\n");
        std::fflush(stdout);
    }
    return 0;
}
