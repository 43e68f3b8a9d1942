// The I2C bus lent to other modules: ownership cookie and the open, check, write and read routines.
#include "driver/i2cintf.h"

#include "driver/quili2c.h"

#include <chrono>
#include <mutex>

namespace {

// Lends a device's I2C bus to callers in this process, one owner at a time. A query records the
// device and fills the caller's routine table; the caller then opens the bus for a cookie, shows
// that cookie with each transfer and closes with it. Owner and device live in one process-wide
// state behind a mutex, so transfers go to the device queried last, and the routines ignore their
// device argument.
const GUID kInterfaceIdCopy = GUID_I2C_INTERFACE;

struct InterfaceState {
    std::mutex mutex;
    ULONG owner = 0;  // 0: free
    HV3310_DEVICE_CONTEXT* device = nullptr;
};

InterfaceState& State()
{
    static InterfaceState state;
    return state;
}

ULONG NewCookie()
{
    // The low 32 bits of the system time, never 0 (0 means free).
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Counts steps of 100 ns; the cast keeps the low 32 bits, which run through their range in
    // about 429 seconds.
    auto cookie = static_cast<ULONG>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100);
    return cookie == 0 ? 1 : cookie;
}

bool IsOwner(InterfaceState& s, I2CControl* control)
{
    // The test for 0 matters: a fresh control record holds cookie 0 and would otherwise match a
    // free bus.
    return control != nullptr && s.owner != 0 && control->dwCookie == s.owner;
}

}  // namespace

NTSTATUS HV3310CAM_HandleInterfaceQuery(HV3310_DEVICE_CONTEXT& ctx, I2C_INTERFACE_QUERY& query)
{
    {
        std::lock_guard lock(State().mutex);
        // Recorded before the query is checked, so a refused query changes the device too.
        State().device = &ctx;
    }
    if (query.interfaceType == nullptr || *query.interfaceType != GUID_I2C_INTERFACE ||
        query.size < I2C_ACCESS_INTERFACE_SIZE || query.target == nullptr) {
        query.packetStatus = STATUS_INVALID_PARAMETER_1;
        return STATUS_NOT_SUPPORTED;
    }
    // Points at a constant that lives as long as the module, not at the caller's identifier.
    query.interfaceType = &kInterfaceIdCopy;
    query.size = I2C_ACCESS_INTERFACE_SIZE;
    query.version = 1;
    auto* target = static_cast<I2C_ACCESS_INTERFACE*>(query.target);
    target->i2cOpen = &I2COpen;
    target->i2cAccess = &I2CAccess;
    target->i2cWrite = &I2CWrite;
    target->i2cReadAfterRestart = &I2CReadAfterRestart;
    query.interfaceSpecificData = nullptr;
    query.packetStatus = STATUS_SUCCESS;
    return STATUS_NOT_SUPPORTED;
}

void HV3310CAM_ForgetI2cInterfaceDevice(const HV3310_DEVICE_CONTEXT& ctx)
{
    std::lock_guard lock(State().mutex);
    // Removing some other device leaves the current owner undisturbed.
    if (State().device == &ctx) {
        State().device = nullptr;
        State().owner = 0;
    }
}

NTSTATUS I2COpen(void*, ULONG acquire, I2CControl* control)
{
    if (control == nullptr) return STATUS_INVALID_PARAMETER;
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (acquire) {
        // The current owner is refused as well: opening does not nest. Only a refusal touches
        // Flags; success leaves it as it was.
        if (s.owner != 0) {
            control->Flags = 1;
            return STATUS_DEVICE_BUSY;
        }
        s.owner = NewCookie();
        control->dwCookie = s.owner;
        control->ClockRate = I2C_BUS_CLOCK_HZ;
        return STATUS_SUCCESS;
    }
    if (IsOwner(s, control)) {
        s.owner = 0;
        return STATUS_SUCCESS;
    }
    control->Flags = 1;
    return STATUS_DEVICE_BUSY;
}

NTSTATUS I2CAccess(void*, I2CControl* control)
{
    if (control == nullptr) return STATUS_INVALID_PARAMETER;
    auto& s = State();
    std::lock_guard lock(s.mutex);
    const bool owner = IsOwner(s, control);
    control->Status = owner ? I2C_STATUS_NOERROR : I2C_STATUS_NOT_OWNER;
    // As an NTSTATUS, 1 still passes NT_SUCCESS, so callers must compare with 0 or read Status.
    return owner ? 0 : 1;
}

namespace {
// Ownership is checked and the device copied under the mutex, but the transfer runs after it is
// released, so a slow bus does not hold up the other routines.
template <typename Transfer>
NTSTATUS OwnedTransfer(I2CControl* control, I2C_REQUEST* request, Transfer transfer)
{
    if (control == nullptr || request == nullptr) return STATUS_INVALID_PARAMETER;
    auto& s = State();
    HV3310_DEVICE_CONTEXT* device = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (!IsOwner(s, control)) {
            control->Status = I2C_STATUS_NOT_OWNER;
            return 1;
        }
        device = s.device;
    }
    // Stands when no device is remembered, as after its removal.
    NTSTATUS result = STATUS_NO_SUCH_DEVICE;
    if (request->writeCount > I2C_MAX_TRANSFER || request->readCount > I2C_MAX_TRANSFER)
        result = STATUS_INVALID_PARAMETER;  // beyond the request's own buffers
    else if (device != nullptr)
        result = transfer(*device, *request);
    control->Status = NT_SUCCESS(result) ? I2C_STATUS_NOERROR : I2C_STATUS_TRANSFER_FAILED;
    return NT_SUCCESS(result) ? STATUS_SUCCESS : result;
}
}  // namespace

NTSTATUS I2CWrite(void*, I2CControl* control, I2C_REQUEST* request)
{
    return OwnedTransfer(control, request, [](HV3310_DEVICE_CONTEXT& d, I2C_REQUEST& r) {
        return HV3310CAM_I2C_FAST_WRITE(d, r.address, r.writeData, r.writeCount);
    });
}

NTSTATUS I2CReadAfterRestart(void*, I2CControl* control, I2C_REQUEST* request)
{
    return OwnedTransfer(control, request, [](HV3310_DEVICE_CONTEXT& d, I2C_REQUEST& r) {
        return HV3310CAM_I2C_READ_AFTER_RESTART(d, r.address, r.readData, r.readCount, r.writeData, r.writeCount);
    });
}
