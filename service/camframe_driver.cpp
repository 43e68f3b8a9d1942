// The driver on a box through the camera-class frame: device start at
// construction, properties through its dispatcher, one stream at a time.
#include "service/device_driver.h"

#include "driver/camframe.h"
#include "driver/hv3310dev.h"
#include "platform/keystore.h"

namespace quil::svc {

namespace {

class CamFrameDriver : public DeviceDriver {
public:
    CamFrameDriver(usb::UsbTransport& transport, const std::string& deviceKey)
        : m_cam(transport, HV3310CAM_DeviceData, CamFrameOptions{std::make_shared<KeyStore>(), deviceKey})
    {
        m_cam.InitializeDevice();
    }
    // Ends a stream still open while m_cam is whole.
    ~CamFrameDriver() override { StopStream(); }

    NTSTATUS Property(bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned) override
    {
        return m_cam.Property(isSet, set, id, data, length, returned);
    }
    DWORD PropertySupport(const GUID& set, DWORD id) override { return m_cam.PropertySupport(set, id); }
    bool IsSetDeclared(const GUID& set) override { return m_cam.IsPropertySetDeclared(set); }

    NTSTATUS StartStream(std::uint32_t formatIndex, OpenedFormat& opened,
                         std::function<void(const StreamFrame&)> onFrame) override
    {
        auto table = m_cam.Formats();
        // Checked before StopStream, so a bad index leaves a running stream alone: with 24 ranges,
        // 23 is the last one accepted. Past this point the old stream is gone, even when the new
        // one fails to open.
        if (formatIndex >= table.size()) return STATUS_INVALID_PARAMETER;
        StopStream();
        NTSTATUS s = m_cam.OpenStream(FormatOfRange(table[formatIndex]));
        if (!NT_SUCCESS(s)) return s;
        // Read back from the opened stream, not from the range, and filled in before Start, so
        // `opened` is set even when Start then fails.
        const auto& bmi = m_cam.Format().VideoInfoHeader.bmiHeader;
        opened = {static_cast<std::uint32_t>(bmi.biWidth), static_cast<std::uint32_t>(bmi.biHeight), bmi.biBitCount,
                  bmi.biSizeImage};
        s = m_cam.Start([onFrame = std::move(onFrame)](const CapturedFrame& f) {
            // The span only points at the captured frame's bytes; nothing is copied here.
            onFrame({std::span<const std::uint8_t>(f.data, f.size), f.buffer, f.timestampNs, f.sequence, f.dropped});
        });
        // Opened but not started: closed again, so a failed call leaves no stream open, and
        // Start's status is returned, not the close's.
        if (!NT_SUCCESS(s)) m_cam.CloseStream();
        return s;
    }

    void StopStream() override
    {
        // The check lets this run with no stream open, as on a first StartStream or in the
        // destructor after an earlier stop.
        if (m_cam.IsOpen()) m_cam.CloseStream();
    }

private:
    KS_DATAFORMAT_VIDEOINFOHEADER FormatOfRange(const KS_DATARANGE_VIDEO& range) const
    {
        // The driver answers the open format itself: match the range and
        // take the format it returns.
        KS_DATAFORMAT_VIDEOINFOHEADER format{};
        DWORD returned = 0;
        // A failure or a short answer gives an all-zero format rather than a half-filled one. It
        // is not reported here: StartStream hands it to OpenStream and goes by that status.
        if (!NT_SUCCESS(m_cam.DataIntersection(&range, sizeof range, &format, sizeof format, &returned)) ||
            returned != sizeof format)
            format = {};
        return format;
    }

    CamFrame m_cam;
};

}  // namespace

std::unique_ptr<DeviceDriver> MakeDeviceDriver(usb::UsbTransport& transport, const std::string& deviceKey)
{
    return std::make_unique<CamFrameDriver>(transport, deviceKey);
}

}  // namespace quil::svc
