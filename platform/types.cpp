#include "platform/types.h"

HRESULT HresultFromNtStatus(NTSTATUS status)
{
    if (status == STATUS_SUCCESS) return S_OK;
    if (NT_SUCCESS(status)) return S_FALSE;
    if (status == STATUS_NOT_SUPPORTED) return E_PROP_ID_UNSUPPORTED;
    if (status == STATUS_INVALID_PARAMETER || status == STATUS_BUFFER_TOO_SMALL) return E_INVALIDARG;
    if (status == STATUS_INSUFFICIENT_RESOURCES) return E_OUTOFMEMORY;
    // Kernel codes map into the facility-NT form, keeping the code visible.
    return static_cast<HRESULT>(static_cast<std::uint32_t>(status) | 0x10000000u);
}
