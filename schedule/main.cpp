// schedule: the schedule editor.
#include "common/first_start.h"
#include "common/windows.h"
#include "platform/cmdline.h"
#include "platform/windowbus.h"
#include "schedule/scheduledlg.h"
#include "schedule/schedulefile.h"

#include <QApplication>

int main(int argc, char** argv)
{
    const quil::CommandLine usage{"schedule", "schedule", "The schedule editor: watching and recording jobs.",
                                  {}, {}, 0, 0, true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    QApplication app(argc, argv);
    quil::InstallDefaultsAtStart();
    // One editor at a time: a second one would overwrite the first's save.
    if (quil::FindWindow(kScheduleEditorTitle)) return 0;
    CScheduleDlg dialog(sched::ScheduleFileLocation());
    const auto window = quil::RegisterWindow(kScheduleEditorTitle, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    dialog.exec();
    return 0;
}
