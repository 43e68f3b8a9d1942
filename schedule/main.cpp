// schedule: the schedule editor.
#include "common/first_start.h"
#include "common/window_titles.h"
#include "platform/cmdline.h"
#include "platform/process_start.h"
#include "platform/paths.h"
#include "platform/windowbus.h"
#include "schedule/logging.h"
#include "schedule/scheduledlg.h"
#include "schedule/schedulefile.h"

#include <QApplication>
#include <QLockFile>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const quil::CommandLine usage{
        "schedule", "schedule", "The schedule editor: watching and recording jobs.", {}, {}, 0, 0, true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    quil::IgnoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    qCInfo(lcSchedule) << "starting, process" << QCoreApplication::applicationPid();
    // What the user is told also goes to the log.
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcSchedule()));
    // One editor at a time: a second one would overwrite the first's save.
    // The lock decides at once, before any window or message, however many
    // start together; the first editor's window is only registered later.
    // A runtime folder that is not ours is refused by name, never replaced
    // by the current folder.
    std::string problem;
    const std::filesystem::path runtime = quil::RuntimeDirectory(&problem);
    if (runtime.empty()) {
        std::fprintf(stderr, "schedule: %s\n", problem.c_str());
        return 1;
    }
    std::error_code ignored;
    std::filesystem::create_directories(runtime, ignored);
    QLockFile lock(QString::fromStdString((runtime / "schedule.lock").string()));
    if (!lock.tryLock(0)) return 0;
    if (quil::FindWindow(kScheduleEditorTitle)) return 0;
    quil::InstallDefaultsAtStart();
    CScheduleDlg dialog(sched::ScheduleFileLocation());
    const auto window = quil::RegisterWindow(kScheduleEditorTitle, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    dialog.exec();
    return 0;
}
