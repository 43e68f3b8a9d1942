// The box's video standard and picture controls. They reach the box only
// through its capture filter's property interface, which the graph hands
// out while it holds the box's source.
#pragma once

#include "platform/types.h"

#include <functional>

class IKsPropertySet;

class CaptureVideoControls {
public:
    // Returns the box's property interface with a reference the caller
    // releases, or null while there is no box.
    using PropertySource = std::function<IKsPropertySet*()>;
    explicit CaptureVideoControls(PropertySource propertySet) : m_propertySet(std::move(propertySet)) {}

    BOOL SetVideoStandard(int index);
    int GetVideoStandard();
    BOOL SetColorControl(int index, long value);
    long GetColorControl(int index);

private:
    PropertySource m_propertySet;
};
