// Stand-ins for the capture graph's tests: a device provider whose devices
// the test chooses, and elements for the parts that are not installed.
#pragma once

#include "tv/mainwnd/capturegraph.h"

#include <set>
#include <string>
#include <vector>

struct TestDeviceSpec {
    std::string displayName;
    std::string deviceClass;  // "Video/Source" or "Audio/Source"
};

// Registers the provider once; the devices it lists are set per test.
void RegisterTestDeviceProvider();
void SetTestDevices(std::vector<TestDeviceSpec> devices);

// Elements: the real ones where installed, stand-ins for the box's decoder
// and the frame-grab filter; devices from the test provider only.
class TestCaptureElements : public StandardCaptureElements {
public:
    GstElement* Make(const char* factory) override;
    bool ListDevices(const char* deviceClass, std::vector<GstDevice*>* devices) override;
    GstCaps* SourceCaps(int width, int height) override;
    // The test sources carry no capture filter; a test lends one (the
    // in-process box's) to reach the driver's property sets.
    IBaseFilter* CaptureFilterOf(GstElement*) override { return lentFilter; }

    std::set<std::string> missing;  // factories that fail to make
    IBaseFilter* lentFilter = nullptr;
};
