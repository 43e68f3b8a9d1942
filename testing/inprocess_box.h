// A capture filter over an emulated box, in process: the box, the driver's
// device on it, and the filter whose property interface reaches the
// driver's property dispatcher. The fixture of the programs' tests.
#pragma once

#include "driver/hv3310cam.h"
#include "emulator/box.h"
#include "platform/com.h"

#include <memory>

namespace quil {

class InProcessBox {
public:
    explicit InProcessBox(emu::BoxConfig config = emu::BoxConfig::Default());
    ~InProcessBox();
    InProcessBox(const InProcessBox&) = delete;
    InProcessBox& operator=(const InProcessBox&) = delete;

    emu::Box& box();
    HV3310_DEVICE_CONTEXT& device();
    // The filter, owned by this object; AddRef it to keep it longer (it keeps
    // the box alive). QueryInterface(IID_IKsPropertySet) gives the property
    // interface: Set, Get and QuerySupported go through the dispatcher.
    IBaseFilter* filter();

    struct State;

private:
    std::shared_ptr<State> m_state;
    IBaseFilter* m_filter = nullptr;
};

}  // namespace quil
