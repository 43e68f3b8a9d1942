// What the picture dialogs' tests stand on: a data folder of their own and a
// capture graph that finds the box among the test devices; the in-process
// emulated box is connected when a test asks.
#pragma once

#include "testing/inprocess_box.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/tests/testdevices.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

class PictureBench {
protected:
    void SetUpGraph()
    {
        ASSERT_TRUE(dir.isValid());
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        ASSERT_TRUE(graph.FindCaptureDevice());
    }
    void TearDownGraph()
    {
        elements.lentFilter = nullptr;
        unsetenv("MORVIX_WINDIR");
    }
    void ConnectBox() { elements.lentFilter = box.filter(); }
    // Brightness, contrast, saturation and hue as the device has them.
    std::vector<long> Device()
    {
        return {graph.GetColorControl(kColorBrightness), graph.GetColorControl(kColorContrast),
                graph.GetColorControl(kColorSaturation), graph.GetColorControl(kColorHue)};
    }

    QTemporaryDir dir;
    TestCaptureElements elements;
    CCaptureGraph graph{&elements};
    quil::InProcessBox box;
};
