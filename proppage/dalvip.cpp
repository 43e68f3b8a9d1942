// The library's one export: builds the page and offers it to the host.
#include "proppage/vfwext.h"
#include "proppage/videosource.h"
#include "proppage/videosourcepage.h"

#include <new>

namespace {

// Shared by every page the library makes, so a new page starts from the
// last choice applied.
quil::proppage::MuteMemory g_muteMemory;

}  // namespace

extern "C" __attribute__((visibility("default"))) DWORD
VFWWDMExtension(quil::proppage::DeviceIoControlCallback deviceIo, quil::proppage::AddPageCallback addPage,
                quil::proppage::PageParam param)
{
    using namespace quil::proppage;
    if (!addPage) return VFW_OEM_ADD_PAGE;
    auto* page = new (std::nothrow) VideoSourcePage(std::make_unique<ExtDeviceIo>(deviceIo, param), g_muteMemory);
    if (!page) return VFW_OEM_ADD_PAGE;
    if (!addPage(page, param)) {
        delete page;
        return VFW_OEM_ADD_PAGE;
    }
    return VFW_HIDE_CAMERACONTROL_PAGE | VFW_OEM_ADD_PAGE;
}
