#pragma once

// A paint device that keeps every text drawn on it, with its baseline
// position: what a page or a widget shows, read as text.

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace vn::test
{

struct DrawnText {
    QPointF at;
    QString text;
};

class TextEngine : public QPaintEngine
{
public:
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        texts.append({painter()->transform().map(p), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }
    QList<DrawnText> texts;
};

class TextDevice : public QPaintDevice
{
public:
    explicit TextDevice(int dpi = 96) : m_dpi(dpi) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<DrawnText> &texts() { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 20000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_dpi;
    mutable TextEngine m_engine;
};

// The texts a widget paints, in drawing order.
inline QStringList PaintedTexts(QWidget *widget)
{
    TextDevice device;
    QPainter painter(&device);
    widget->render(&painter);
    painter.end();
    QStringList out;
    for (const DrawnText &t : device.texts())
        out << t.text;
    return out;
}

} // namespace vn::test
