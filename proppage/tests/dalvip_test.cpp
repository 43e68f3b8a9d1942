// The page library as the settings program uses it: loaded with dlopen,
// its page added to the dialog, shown and applied; and the program's
// device-control callback against a device service on an emulated box.
#include "proppage/tests/fake_device.h"
#include "proppage/videosettings/extensionloader.h"
#include "proppage/videosettings/servicedeviceio.h"
#include "proppage/videosettings/settingsdialog.h"
#include "testing/service_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quil::proppage::test {
namespace {

constexpr std::uint32_t kInputTuner = 0xC2;

// With QUIL_BIN_DIR unset this gives ./libDalvip.so. The slash matters: dlopen takes a name with a
// slash as a path and does not search the system's library folders.
std::filesystem::path LibraryPath()
{
    const char* bin = std::getenv("QUIL_BIN_DIR");
    return DefaultExtensionPath(bin ? bin : ".");
}

QApplication& App()
{
    // QApplication keeps references to argc and argv, so both must live as long as it does. Qt
    // allows one application object per process, so the tests share this one, built on the first
    // call.
    static int argc = 1;
    static char name[] = "dalvip_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The two callbacks reach the dialog and the device through one parameter.
struct Host {
    SettingsDialog* dialog;
    FakeDevice* device;
    bool refuse = false;
};

// The library passes back the Host pointer it was given, while FakeDevice::Callback expects a
// pointer to the fake itself, so the parameter is swapped before the call is handed on.
DWORD HostDeviceIo(PageParam p, DWORD flags, DWORD code, std::shared_ptr<DeviceIoOperation> op)
{
    return FakeDevice::Callback(reinterpret_cast<PageParam>(reinterpret_cast<Host*>(p)->device), flags, code,
                                std::move(op));
}

bool HostAddPage(QWidget* page, PageParam p)
{
    auto* host = reinterpret_cast<Host*>(p);
    // A refusal stops before the dialog sees the page, so the page stays with the library, which
    // then has to delete it.
    return !host->refuse && host->dialog->AddPage(page);
}

class DalvipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets need a QApplication, so it comes before the dialog. A failed load ends the test
        // in SetUp, since the test bodies call loader.Entry() without checking it for null.
        App();
        dialog = std::make_unique<SettingsDialog>();
        host.dialog = dialog.get();
        ASSERT_TRUE(loader.Load(LibraryPath())) << loader.Error();
        device.values[{PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD}] = KS_AnalogVideo_PAL_B;
        // No audio value is entered, so the fake fails a read of the box's sound.
        device.values[{PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT}] = kInputTuner;
    }
    template <class T>
    T* Control(int id)
    {
        // Controls are found by object name, such as control1005. The result is null when either
        // the name or the widget type does not match.
        return dialog->Page(0)->findChild<T*>(QStringLiteral("control%1").arg(id));
    }

    ExtensionLoader loader;
    FakeDevice device;
    // Destroyed before the loader unloads the library that made its pages.
    std::unique_ptr<SettingsDialog> dialog;
    Host host{nullptr, &device};
};

TEST_F(DalvipTest, ExportAddsTheVideoSourcePageAndHidesTheCameraPage)
{
    // 0x80000004 is the hide-camera-page flag 0x80000000 together with the add-page flag 0x4.
    EXPECT_EQ(loader.Entry()(&HostDeviceIo, &HostAddPage, reinterpret_cast<PageParam>(&host)), 0x80000004u);
    ASSERT_EQ(dialog->PageCount(), 1);
    EXPECT_EQ(dialog->Page(0)->windowTitle(), QStringLiteral("Video Source"));
}

TEST_F(DalvipTest, RefusedPageIsDeletedAndOnlyTheAddFlagAnswered)
{
    host.refuse = true;
    EXPECT_EQ(loader.Entry()(&HostDeviceIo, &HostAddPage, reinterpret_cast<PageParam>(&host)), 0x4u);
    EXPECT_EQ(dialog->PageCount(), 0);
    // Without an add-page callback the export returns before it builds a page, so the device
    // callback and the zero parameter go unused.
    EXPECT_EQ(loader.Entry()(&HostDeviceIo, nullptr, 0), 0x4u);
}

TEST_F(DalvipTest, ShownPageReadsTheDeviceAndApplySendsTheClickedChoices)
{
    loader.Entry()(&HostDeviceIo, &HostAddPage, reinterpret_cast<PageParam>(&host));
    dialog->show();
    // Standard, input and, on the tuner, the box's sound (the fake cannot
    // tell it: the remembered choice shows).
    ASSERT_EQ(device.sent.size(), 3u);
    EXPECT_TRUE(Control<QRadioButton>(1005)->isChecked());  // PAL
    EXPECT_TRUE(Control<QRadioButton>(1000)->isChecked());  // TV Tuner
    EXPECT_TRUE(Control<QCheckBox>(1008)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(1008)->isChecked());

    Control<QRadioButton>(1002)->click();  // S-Video
    EXPECT_FALSE(Control<QCheckBox>(1008)->isEnabled());
    Control<QRadioButton>(1007)->click();  // SECAM
    // Drops what showing the page sent, so the comparison below covers the apply alone. The audio
    // value expected there is the muted 0x43, because S-Video is not the tuner.
    device.sent.clear();
    dialog->ApplyPages();
    std::vector<SentRequest> expected{
        {PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, KSPROPERTY_TYPE_SET, 0x40000},
        {PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, KSPROPERTY_TYPE_SET, 0xC5},
        {PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_AUDIO, KSPROPERTY_TYPE_SET, 0x43},
    };
    EXPECT_EQ(device.sent, expected);
    dialog->hide();
}

TEST_F(DalvipTest, ChangedDeviceShowsTheWholePageDisabled)
{
    // The fake answers the change query without recording it, so the empty list below means that
    // no property was read.
    device.changed = true;
    loader.Entry()(&HostDeviceIo, &HostAddPage, reinterpret_cast<PageParam>(&host));
    dialog->show();
    EXPECT_FALSE(dialog->Page(0)->isEnabled());
    EXPECT_TRUE(device.sent.empty());
    dialog->hide();
}

TEST(ExtensionLoader, MissingLibraryOrExportIsAnError)
{
    ExtensionLoader loader;
    EXPECT_FALSE(loader.Load("/nonexistent/libDalvip.so"));
    EXPECT_FALSE(loader.Error().empty());
    EXPECT_EQ(loader.Entry(), nullptr);

    // A real library without the export.
    ExtensionLoader other;
    // The name has no slash, so dlopen searches for it and finds the C library. It is the lookup
    // of the export that fails, and the error names that symbol.
    EXPECT_FALSE(other.Load("libc.so.6"));
    EXPECT_NE(other.Error().find("VFWWDMExtension"), std::string::npos);
}

class ServiceDeviceIoTest : public svc::test::ServiceTest {};

TEST_F(ServiceDeviceIoTest, InputAndStandardTravelToTheBoxAndBack)
{
    ServiceDeviceIo io(std::make_shared<svc::DeviceLink>(std::string{}, socketPath));
    auto call = [&](DWORD flags, std::shared_ptr<DeviceIoOperation> op) {
        return io.Control(flags, IOCTL_KS_PROPERTY, op.get());
    };
    // A change query carries no operation; zero means the device is unchanged.
    EXPECT_EQ(io.Control(DEVICE_IO_QUERY_CHANGED, 0, nullptr), 0u);

    auto request = [](const GUID& set, DWORD id, DWORD flags, std::uint32_t value) {
        KsPropertyRequest r;
        r.Property.Set = set;
        r.Property.Id = id;
        r.Property.Flags = flags;
        r.Value = value;
        return std::make_shared<DeviceIoOperation>(r);
    };
    EXPECT_EQ(call(DEVICE_IO_TO_DEVICE,
                   request(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, KSPROPERTY_TYPE_SET, 0xC5)),
              DEVICE_IO_OK);
    auto get = request(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, KSPROPERTY_TYPE_GET, 0);
    ASSERT_EQ(call(DEVICE_IO_TO_DEVICE, get), DEVICE_IO_OK);
    // A zero wait succeeds only if Control completed the operation before it returned, so this
    // checks that an OK answer means the record is finished.
    EXPECT_TRUE(get->WaitFor(std::chrono::milliseconds(0)));
    EXPECT_EQ(get->Request().Value, 0xC5u);

    EXPECT_EQ(call(DEVICE_IO_TO_DEVICE, request(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD,
                                                KSPROPERTY_TYPE_SET, KS_AnalogVideo_PAL_M)),
              DEVICE_IO_OK);
    auto standard = request(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, KSPROPERTY_TYPE_GET, 0);
    ASSERT_EQ(call(DEVICE_IO_TO_DEVICE, standard), DEVICE_IO_OK);
    EXPECT_EQ(standard->Request().Value, KS_AnalogVideo_PAL_M);

    // The sound byte is read from the sound processor itself, whoever set it.
    for (std::uint32_t audio : {0x42u, 0x43u}) {
        // 0x42 is sound on and 0x43 is muted. Using both in turn shows that the read follows the
        // latest set.
        EXPECT_EQ(call(DEVICE_IO_TO_DEVICE,
                       request(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_AUDIO, KSPROPERTY_TYPE_SET, audio)),
                  DEVICE_IO_OK);
        auto sound = request(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_AUDIO, KSPROPERTY_TYPE_GET, 0);
        ASSERT_EQ(call(DEVICE_IO_TO_DEVICE, sound), DEVICE_IO_OK);
        EXPECT_TRUE(sound->WaitFor(std::chrono::milliseconds(0)));
        EXPECT_EQ(sound->Request().Value, audio);
    }

    // A request that is neither a get nor a set is refused here.
    EXPECT_EQ(call(DEVICE_IO_TO_DEVICE, request(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, 3, 0)),
              DEVICE_IO_FAILED);
}

TEST_F(ServiceDeviceIoTest, GoneServiceCountsAsAChangedDeviceAndFailsRequests)
{
    ServiceDeviceIo io(std::make_shared<svc::DeviceLink>(std::string{}, socketPath));
    // Stopping comes after the ServiceDeviceIo is built and before its first call. The change
    // query then answers non-zero, which makes a page show itself disabled.
    server->Stop();
    EXPECT_NE(io.Control(DEVICE_IO_QUERY_CHANGED, 0, nullptr), 0u);
    KsPropertyRequest r;
    r.Property.Set = PROPSETID_HV3310_CUSTOM_PROP;
    r.Property.Id = VIDEO_CONTROL_INPUT;
    r.Property.Flags = KSPROPERTY_TYPE_GET;
    DeviceIoOperation op(r);
    EXPECT_EQ(io.Control(DEVICE_IO_TO_DEVICE, IOCTL_KS_PROPERTY, &op), DEVICE_IO_FAILED);
}

}  // namespace
}  // namespace quil::proppage::test
