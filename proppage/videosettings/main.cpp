// videosettings: shows the video-source page of the box in a dialog.
#include "common/first_start.h"
#include "platform/cmdline.h"
#include "platform/process_start.h"
#include "platform/msgbox.h"
#include "proppage/videosettings/extensionloader.h"
#include "proppage/videosettings/logging.h"
#include "proppage/videosettings/servicedeviceio.h"
#include "proppage/videosettings/settingsdialog.h"
#include "service/autostart.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <memory>

namespace {

using namespace quil::proppage;

// What the library's callbacks reach through their one parameter.
struct Host {
    SettingsDialog* dialog;
    ServiceDeviceIo* deviceIo;
};

DWORD DeviceIo(PageParam param, DWORD flags, DWORD code, std::shared_ptr<DeviceIoOperation> operation)
{
    // Control gets a bare pointer; the shared operation is held by this frame until the call
    // returns.
    return reinterpret_cast<Host*>(param)->deviceIo->Control(flags, code, operation.get());
}

bool AddPage(QWidget* page, PageParam param) { return reinterpret_cast<Host*>(param)->dialog->AddPage(page); }

}  // namespace

int main(int argc, char** argv)
{
    const quil::CommandLine usage{"videosettings",
                                  "videosettings",
                                  "Video Settings: the box's video-source page (picture, standard, quality).",
                                  {},
                                  {},
                                  0,
                                  0,
                                  true};
    // A value here is the exit code of a run that the command line already settled, so the program
    // ends before Qt starts.
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    quil::IgnoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    qCInfo(lcVideoSettings) << "starting, process" << QCoreApplication::applicationPid();
    // What the user is told also goes to the log.
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcVideoSettings()));
    quil::InstallDefaultsAtStart();

    ExtensionLoader loader;
    // applicationDirPath needs the QApplication above to exist.
    auto library = DefaultExtensionPath(QCoreApplication::applicationDirPath().toStdString());
    if (!loader.Load(library)) {
        std::fprintf(stderr, "videosettings: %s\n", loader.Error().c_str());
        MessageBox(nullptr, loader.Error().c_str(), "Video Settings", MB_OK | MB_ICONERROR);
        return 1;
    }

    // The page reaches the box through the service.
    if (std::string why; !quil::svc::EnsureServiceRuns(std::chrono::seconds(10), &why))
        qCInfo(lcVideoSettings) << why.c_str();
    // A service that did not start is only logged, not fatal: the dialog still opens, and a
    // service that cannot be reached counts as a changed device, which shows the page disabled.
    ServiceDeviceIo deviceIo(std::make_shared<quil::svc::DeviceLink>());
    // The pages come from the library, so they go before it is unloaded.
    SettingsDialog dialog;
    // The page keeps this address as its callback parameter and passes it back whenever it reaches
    // for the device, so host has to stay in place while the dialog runs.
    Host host{&dialog, &deviceIo};
    loader.Entry()(&DeviceIo, &AddPage, reinterpret_cast<PageParam>(&host));
    // The export's answer is not used: it holds the add-page flag even when no page was added, so
    // the page count tells whether there is anything to show.
    if (dialog.PageCount() == 0) {
        std::fprintf(stderr, "videosettings: the video settings page could not be created\n");
        MessageBox(nullptr, "The video settings page could not be created.", "Video Settings", MB_OK | MB_ICONERROR);
        return 1;
    }
    // Blocks until the user closes the dialog. Its result is ignored, so the program exits with 0
    // however it was closed.
    dialog.exec();
    return 0;
}
