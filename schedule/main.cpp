// schedule: the schedule editor.
#include "common/windows.h"
#include "platform/windowbus.h"
#include "schedule/scheduledlg.h"
#include "schedule/schedulefile.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // One editor at a time: a second one would overwrite the first's save.
    if (quil::FindWindow(kScheduleEditorTitle)) return 0;
    CScheduleDlg dialog(sched::ScheduleFileLocation());
    const auto window = quil::RegisterWindow(kScheduleEditorTitle, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    dialog.exec();
    return 0;
}
