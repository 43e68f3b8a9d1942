/*
 * Joins the tuner object to the window in both directions. Calls on the IViewTuner side go down to
 * m_tuner or its group list, with the wrap-around and range checks for groups made here. What the
 * tuner asks in return comes back through the private ITunerHost side and goes to the frame or,
 * for the on-screen display, to the services. The bridge also keeps g_pTVTuner pointing at its
 * tuner. It holds the frame and the services by reference, so both must outlive it.
 */
#include "tv/mainwnd/tunerbridge.h"

#include "hwlib/morvixdll.h"
#include "tv/channels/morvix_tuner_hardware.h"
#include "tv/channels/tv_tuner.h"
#include "tv/mainwnd/viewframe.h"

namespace {

class TVTunerBridge : public IViewTuner, private ITunerHost {
public:
    TVTunerBridge(CViewFrame& frame, CMorvixdll& hardware, IViewServices& services)
        : m_frame(frame), m_services(services), m_hardware(hardware), m_tuner(this, &m_hardware)
    {
        g_pTVTuner = &m_tuner;
    }
    ~TVTunerBridge() override
    {
        // Cleared only if it is still this tuner: when a newer bridge was made before this one
        // went, the pointer is the newer one's and must stay.
        if (g_pTVTuner == &m_tuner) g_pTVTuner = nullptr;
    }

    void LoadSettings() override { m_tuner.LoadSettings(); }
    void StartupCheck() override { m_tuner.StartupCheck(); }
    void SaveSettings() override { m_tuner.SaveSettings(); }
    void SetChannel(BYTE channel) override { m_tuner.SetChannel(channel, 0, 0); }
    void ChannelUp() override { m_tuner.ChannelUp(); }
    void ChannelDown() override { m_tuner.ChannelDown(); }
    BYTE GetCurrentChannel() override { return m_tuner.GetCurrentChannel(); }
    void ReloadBandAndTune(BYTE channel) override { m_tuner.ReloadBandAndTune(channel); }
    int CurrentGroup() override { return m_tuner.m_groups.GetCurrentGroup(); }
    bool IsMember(BYTE channel) override { return m_tuner.m_groups.IsMember(channel) != 0; }
    void RecallChannel() override { m_tuner.RecallChannel(); }
    bool IsAutoScanRunning() override { return m_tuner.IsAutoScanRunning(); }
    void StopAutoScan() override { m_tuner.StopAutoScan(); }
    void AutoScanChannels() override { m_tuner.AutoScanChannels(); }
    int SelectNextGroup() override
    {
        const int count = m_tuner.m_groups.GetGroupCount();
        // Wraps at the end: with 3 groups and group 2 current, the next is 0. An empty list also
        // gives 0, without a division by zero.
        const int next = count > 0 ? (m_tuner.m_groups.GetCurrentGroup() + 1) % count : 0;
        m_tuner.m_groups.SelectGroup(next);
        // Asked back from the list rather than returning next, so the caller learns which group is
        // current after the selection.
        return m_tuner.m_groups.GetCurrentGroup();
    }
    std::string CurrentGroupName() override { return GroupName(m_tuner.m_groups.GetCurrentGroup()); }
    int GroupCount() override { return m_tuner.m_groups.GetGroupCount(); }
    void SelectGroup(int group) override
    {
        // An index outside the list would leave the groups without a current one.
        if (group >= 0 && group < m_tuner.m_groups.GetGroupCount()) m_tuner.m_groups.SelectGroup(group);
    }
    std::string GroupName(int group) override
    {
        char name[64] = {};
        int length = 0;
        int source = 0;
        if (!m_tuner.m_groups.GetGroupInfo(name, &length, &source, group)) return {};
        // The reported length decides how much of the buffer is taken, not a terminating zero. The
        // group's source is filled in as well but not used.
        return std::string(name, static_cast<std::size_t>(length));
    }
    std::string CurrentChannelName() override
    {
        const char* name = m_tuner.GetCurrentChannelName();
        // A null name becomes an empty string, since std::string must not be built from a null
        // pointer.
        return name ? std::string(name) : std::string();
    }
    // Wider than IsAutoScanRunning: either kind of scan counts.
    bool IsScanning() override { return m_tuner.IsScanning() || m_tuner.IsAutoScanRunning(); }
    void StopScans() override { m_tuner.StopScans(); }

private:
    // ITunerHost
    bool IsMuted() const override { return m_frame.IsMuted() != 0; }
    int VideoSourceIndex() const override { return m_frame.VideoSource(); }
    void SetMute(int mute) override { m_frame.SetMute(mute); }
    int GetVideoStandard() override { return 0; }
    void SetVideoStandard() override { m_frame.SetVideoStandard(); }
    // Only the kind is passed on; the value ends here.
    void ShowOSD(int kind, int /*value*/) override { m_services.ShowOSD(kind); }

    CViewFrame& m_frame;
    IViewServices& m_services;
    // Must stay declared before m_tuner: members are built in this order and destroyed in reverse,
    // and the tuner is given this object's address.
    CMorvixTunerHardware m_hardware;
    CTVTuner m_tuner;
};

}  // namespace

std::unique_ptr<IViewTuner> CreateTVTuner(CViewFrame& frame, CMorvixdll& hardware, IViewServices& services)
{
    return std::make_unique<TVTunerBridge>(frame, hardware, services);
}
