// The memory floor of any Qt Widgets program on this machine: one empty
// window, shown, and nothing else. tools/bench.sh reads its resident and
// private memory next to the viewer's, so the part of the viewer's memory
// that is its own can be told from what Qt itself costs.
//
//   qt_window_floor [seconds]   (default 10; then it quits)
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QWidget window;
    window.resize(640, 480);
    window.show();
    QTimer::singleShot(seconds > 0 ? seconds * 1000 : 10000, &app, &QApplication::quit);
    return QApplication::exec();
}
