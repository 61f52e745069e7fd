/*
 * Gives a painter a device that answers every metric with the value of the target painter's
 * device, so fonts measure the same. All painting goes to one CullingPaintEngine that wraps the
 * target painter, is built with the device and is reset by each begin.
 */
#include "cullingpaintdevice.h"

#include <QPainter>

CullingPaintDevice::CullingPaintDevice(QPainter *target)
    : m_device(target->device()), m_engine(target)
{
}

CullingPaintDevice::~CullingPaintDevice() = default;

QPaintEngine *CullingPaintDevice::paintEngine() const
{
    return &m_engine;
}

int CullingPaintDevice::metric(PaintDeviceMetric metric) const
{
    return metricOf(*m_device, metric);
}

// Maps each metric onto the matching public getter, since QPaintDevice::metric is protected and
// cannot be called on another device.
int CullingPaintDevice::metricOf(const QPaintDevice &device, PaintDeviceMetric metric)
{
    switch (metric) {
    case PdmWidth:
        return device.width();
    case PdmHeight:
        return device.height();
    case PdmWidthMM:
        return device.widthMM();
    case PdmHeightMM:
        return device.heightMM();
    case PdmNumColors:
        return device.colorCount();
    case PdmDepth:
        return device.depth();
    case PdmDpiX:
        return device.logicalDpiX();
    case PdmDpiY:
        return device.logicalDpiY();
    case PdmPhysicalDpiX:
        return device.physicalDpiX();
    case PdmPhysicalDpiY:
        return device.physicalDpiY();
    case PdmDevicePixelRatio:
        return device.devicePixelRatio();
    case PdmDevicePixelRatioScaled:
        // The ratio is multiplied by Qt's fixed scale so that a fractional ratio still fits in an
        // int.
        return qRound(device.devicePixelRatioF() * devicePixelRatioFScale());
    }
    // Reached only for a metric the switch does not name.
    return 0;
}
