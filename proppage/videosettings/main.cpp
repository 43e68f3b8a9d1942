// videosettings: shows the video-source page of the box in a dialog.
#include "platform/msgbox.h"
#include "proppage/videosettings/extensionloader.h"
#include "proppage/videosettings/servicedeviceio.h"
#include "proppage/videosettings/settingsdialog.h"

#include <QApplication>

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
    return reinterpret_cast<Host*>(param)->deviceIo->Control(flags, code, operation.get());
}

bool AddPage(QWidget* page, PageParam param)
{
    return reinterpret_cast<Host*>(param)->dialog->AddPage(page);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    ExtensionLoader loader;
    auto library = DefaultExtensionPath(QCoreApplication::applicationDirPath().toStdString());
    if (!loader.Load(library)) {
        MessageBox(nullptr, loader.Error().c_str(), "Video Settings", MB_OK | MB_ICONERROR);
        return 1;
    }

    ServiceDeviceIo deviceIo(std::make_shared<quil::svc::DeviceLink>());
    // The pages come from the library, so they go before it is unloaded.
    SettingsDialog dialog;
    Host host{&dialog, &deviceIo};
    loader.Entry()(&DeviceIo, &AddPage, reinterpret_cast<PageParam>(&host));
    if (dialog.PageCount() == 0) {
        MessageBox(nullptr, "The video settings page could not be created.", "Video Settings", MB_OK | MB_ICONERROR);
        return 1;
    }
    dialog.exec();
    return 0;
}
