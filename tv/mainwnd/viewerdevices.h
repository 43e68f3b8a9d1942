// The one owner of what the viewer is built on: the capture graph, the
// hardware object on its capture source and the tuner object on that
// hardware. They live as long as the viewer's window: a lost device service
// deletes none of them. Whoever holds one of them (the 16-channel preview,
// the panels) listens here: each is announced before it goes, so a window
// closes or lets go while the object still exists, and again once it is made
// anew.
#pragma once

#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/viewservices.h"

#include <QObject>

#include <memory>

class CMorvixdll;

class CViewerDevices : public QObject {
    Q_OBJECT
public:
    CViewerDevices();
    ~CViewerDevices() override;
    CViewerDevices(const CViewerDevices&) = delete;
    CViewerDevices& operator=(const CViewerDevices&) = delete;

    CCaptureGraph* Graph() const { return m_graph.get(); }
    CMorvixdll* Hardware() const { return m_hardware.get(); }
    IViewTuner* Tuner() const { return m_tuner.get(); }

    // Each replaces what was there (announcing its loss first) and
    // announces the new one when there is one.
    CCaptureGraph& SetGraph(std::unique_ptr<CCaptureGraph> graph);
    void SetHardware(std::unique_ptr<CMorvixdll> hardware);
    void SetTuner(std::unique_ptr<IViewTuner> tuner);

    // The tuner goes first (it works on the hardware), then the hardware
    // (it talks through the graph's capture source), then the graph.
    void ReleaseTuner();
    void ReleaseHardware();
    void ReleaseGraph();

    // The device service went: the graph's pipeline is down, the hardware
    // object fails every request at once; nothing is deleted. The picture
    // comes back with the service.
    void AnnounceServiceLost() { emit serviceLost(); }

signals:
    // Sent while the object still exists; it is deleted right after.
    void tunerLost();
    void hardwareLost();
    void graphLost();
    void tunerRebuilt();
    void hardwareRebuilt();
    void graphRebuilt();
    void serviceLost();

private:
    std::unique_ptr<CCaptureGraph> m_graph;
    std::unique_ptr<CMorvixdll> m_hardware;
    std::unique_ptr<IViewTuner> m_tuner;
};
