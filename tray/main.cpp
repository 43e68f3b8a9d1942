// Trobel: the tray companion. No window of its own: an icon in the
// notification area, the schedule trigger, the remote control and the watch
// for the box.

#include "common/first_start.h"
#include "common/window_titles.h"
#include "platform/clock.h"
#include "platform/cmdline.h"
#include "platform/process_start.h"
#include "platform/paths.h"
#include "platform/windowbus.h"
#include "service/autostart.h"
#include "tray/launcherframe.h"
#include "tray/logging.h"
#include "tray/trayiconwatch.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLockFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>

namespace {

QIcon TrayIconImage()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 90, 170));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(2, 6, 28, 20, 4, 4);
    painter.setBrush(QColor(230, 240, 255));
    painter.drawRect(6, 10, 20, 12);
    return QIcon(pixmap);
}

}  // namespace

int main(int argc, char** argv)
{
    const quil::CommandLine usage{
        "trobel", "trobel", "The tray companion: scheduled jobs, the remote control and the watch for the box.",
        {},       {},       0,
        0,        true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    quil::IgnoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    qCInfo(lcTray) << "starting, process" << QCoreApplication::applicationPid();
    // What the user is told also goes to the log.
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcTray()));
    app.setQuitOnLastWindowClosed(false);
    quil::UseClockOffsetFromEnvironment();
    quil::InstallDefaultsAtStart();

    // One copy at a time: a second start ends at once, without a word.
    // A runtime folder that is not ours is refused by name, never replaced
    // by the current folder.
    std::string problem;
    const std::filesystem::path runtime = quil::RuntimeDirectory(&problem);
    if (runtime.empty()) {
        std::fprintf(stderr, "trobel: %s\n", problem.c_str());
        return 1;
    }
    std::error_code ignored;
    std::filesystem::create_directories(runtime, ignored);
    QLockFile lock(QString::fromStdString((runtime / "trobel.lock").string()));
    if (!lock.tryLock(0)) return 0;
    if (quil::FindWindow(kTrayTitle)) return 0;

    int width = 1024;
    int height = 768;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        width = screen->availableGeometry().width();
        height = screen->availableGeometry().height();
    }

    // Without a service the device watch waits for one.
    if (std::string why; !quil::svc::EnsureServiceRuns(std::chrono::seconds(10), &why)) qCInfo(lcTray) << why.c_str();

    quil::tray::CLauncherFrame frame(width, height);
    if (frame.AnotherCopyRuns()) return 0;
    frame.SetEndHandler([] { QCoreApplication::quit(); });
    if (!frame.OnCreate()) {
        std::fprintf(stderr, "trobel: the tray companion could not start its frame\n");
        return 1;
    }

    if (QScreen* screen = QGuiApplication::primaryScreen()) frame.FollowScreen(*screen);
    QObject::connect(&app, &QGuiApplication::primaryScreenChanged, &frame, [&frame](QScreen* screen) {
        if (screen != nullptr) frame.FollowScreen(*screen);
    });

    // The program works without its icon; the icon comes when a
    // notification area does.
    std::unique_ptr<QSystemTrayIcon> icon;
    QMenu menu("Trobel");
    QObject::connect(menu.addAction("QuilTV USB"), &QAction::triggered, [&frame] { frame.OnLaunchTv(); });
    QObject::connect(menu.addAction("Schedule"), &QAction::triggered, [&frame] { frame.OnLaunchScheduler(); });
    quil::tray::TrayIconWatch iconWatch([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                                        [&icon, &menu, &frame] {
                                            icon = std::make_unique<QSystemTrayIcon>(TrayIconImage());
                                            icon->setToolTip("Trobel");
                                            icon->setContextMenu(&menu);
                                            QObject::connect(icon.get(), &QSystemTrayIcon::activated,
                                                             [&frame](QSystemTrayIcon::ActivationReason why) {
                                                                 if (why == QSystemTrayIcon::DoubleClick)
                                                                     frame.OnLaunchTv();
                                                             });
                                            icon->show();
                                            qCInfo(lcTray) << "a notification area came: the icon is shown";
                                        });
    iconWatch.Start();
    const int result = app.exec();
    if (icon) icon->hide();
    return result;
}
