// The driver's I2C bus lent to other modules in the same process: a caller
// queries the interface by its identifier and receives routines to take the
// bus, check that it holds it, write and read. Ownership is a cookie; one
// owner at a time, among users of this interface only.
#pragma once

#include "common/propsets.h"
#include "driver/camdevice.h"
#include "driver/hv3310cam.h"
#include "platform/guid.h"

#include <cstdint>

inline constexpr GUID GUID_I2C_INTERFACE = GuidFromString("02295E86-BB3F-11D0-80CE-0020AFF7491E");

inline constexpr NTSTATUS STATUS_DEVICE_BUSY = static_cast<NTSTATUS>(0x80000011u);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER_1 = static_cast<NTSTATUS>(0xC00000EFu);
inline constexpr DWORD I2C_BUS_CLOCK_HZ = 100000;

// The caller's control record, passed to every routine.
struct I2CControl {
    ULONG Command = 0;
    ULONG dwCookie = 0;  // ownership cookie: out from open, in for the others
    BYTE Data = 0;
    BYTE Reserved[3] = {};
    ULONG Flags = 0;      // 1 when an open or close was refused
    ULONG Status = 0;     // 0 done, 1 not the owner, 2 the transfer failed
    ULONG ClockRate = 0;  // set by a successful open
};
static_assert(sizeof(I2CControl) == 24);

inline constexpr ULONG I2C_STATUS_NOERROR = 0;
inline constexpr ULONG I2C_STATUS_NOT_OWNER = 1;
inline constexpr ULONG I2C_STATUS_TRANSFER_FAILED = 2;

using I2COpenRoutine = NTSTATUS (*)(void* deviceObject, ULONG acquire, I2CControl* control);
using I2CAccessRoutine = NTSTATUS (*)(void* deviceObject, I2CControl* control);
using I2CTransferRoutine = NTSTATUS (*)(void* deviceObject, I2CControl* control, I2C_REQUEST* request);

struct INTERFACE_HEADER {
    WORD Size = 0;
    WORD Version = 0;
    void* Context = nullptr;
    void (*InterfaceReference)(void*) = nullptr;
    void (*InterfaceDereference)(void*) = nullptr;
};

struct I2C_ACCESS_INTERFACE {
    INTERFACE_HEADER header;  // left as the caller set it
    I2COpenRoutine i2cOpen = nullptr;
    I2CAccessRoutine i2cAccess = nullptr;
    I2CTransferRoutine i2cWrite = nullptr;
    I2CTransferRoutine i2cReadAfterRestart = nullptr;
};

// A query-interface request as the frame hands it on; `target` is the
// caller's I2C_ACCESS_INTERFACE.
using I2C_INTERFACE_QUERY = quil::CamInterfaceQuery;

// The size a query must offer: the header and the four routine slots.
inline constexpr WORD I2C_ACCESS_INTERFACE_SIZE = 32;

// Unknown-device request carrying a query: the device is remembered as the
// bus for the interface; answers STATUS_NOT_SUPPORTED (the request goes on to
// the frame) and sets the query's packet status.
NTSTATUS HV3310CAM_HandleInterfaceQuery(HV3310_DEVICE_CONTEXT& ctx, I2C_INTERFACE_QUERY& query);

// Forgets the remembered device (at its removal) and frees the bus.
void HV3310CAM_ForgetI2cInterfaceDevice(const HV3310_DEVICE_CONTEXT& ctx);

// The routines, for callers holding the interface. A transfer answers 0
// when the bus carried it, 1 for a caller that is not the owner, and
// otherwise the bus's own failure (a count beyond the request's buffers
// sends nothing and answers STATUS_INVALID_PARAMETER).
NTSTATUS I2COpen(void* deviceObject, ULONG acquire, I2CControl* control);
NTSTATUS I2CAccess(void* deviceObject, I2CControl* control);
NTSTATUS I2CWrite(void* deviceObject, I2CControl* control, I2C_REQUEST* request);
NTSTATUS I2CReadAfterRestart(void* deviceObject, I2CControl* control, I2C_REQUEST* request);
