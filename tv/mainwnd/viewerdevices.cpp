/*
 * Handles the viewer's devices as a stack: letting go of one first lets go of whatever is built on
 * it, so setting a new graph also ends the hardware and the tuner.
 */
#include "tv/mainwnd/viewerdevices.h"

#include "hwlib/morvixdll.h"

CViewerDevices::CViewerDevices() = default;

CViewerDevices::~CViewerDevices()
{
    // Nobody listens any more: the owner's window is going.
    blockSignals(true);
    m_tuner.reset();
    m_hardware.reset();
    m_graph.reset();
}

CCaptureGraph& CViewerDevices::SetGraph(std::unique_ptr<CCaptureGraph> graph)
{
    ReleaseGraph();
    m_graph = std::move(graph);
    if (m_graph) emit graphRebuilt();
    // Needs a non-null graph; the reference lasts until the next SetGraph or ReleaseGraph.
    return *m_graph;
}

void CViewerDevices::SetHardware(std::unique_ptr<CMorvixdll> hardware)
{
    ReleaseHardware();
    m_hardware = std::move(hardware);
    if (m_hardware) emit hardwareRebuilt();
}

void CViewerDevices::SetTuner(std::unique_ptr<IViewTuner> tuner)
{
    ReleaseTuner();
    m_tuner = std::move(tuner);
    if (m_tuner) emit tunerRebuilt();
}

void CViewerDevices::ReleaseTuner()
{
    // A repeated release announces nothing.
    if (!m_tuner) return;
    emit tunerLost();
    m_tuner.reset();
}

void CViewerDevices::ReleaseHardware()
{
    ReleaseTuner();
    if (!m_hardware) return;
    emit hardwareLost();
    m_hardware.reset();
}

void CViewerDevices::ReleaseGraph()
{
    // Comes before the check, so hardware and tuner go even without a graph.
    ReleaseHardware();
    if (!m_graph) return;
    emit graphLost();
    m_graph.reset();
}
