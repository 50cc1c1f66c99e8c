#pragma once

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>

#include <memory>
#include <optional>

namespace ravlo::test {

// One run of text as a painter drew it: its box on the device and the clip then in force.
struct PaintedText
{
    QString text;
    QRectF box;
    std::optional<QRectF> clip;
    // Whether the clip cuts the run at its start or end (a row at the viewport's foot may be cut
    // at the bottom: that is not a cut text).
    bool cutSideways() const { return clip && (box.left() < clip->left() - 0.5 || box.right() > clip->right() + 0.5); }
    std::string describe() const
    {
        QString s = text + QStringLiteral(" [%1..%2]").arg(box.left()).arg(box.right());
        if (clip)
            s += QStringLiteral(" clip [%1..%2]").arg(clip->left()).arg(clip->right());
        return s.toStdString();
    }
};

// A paint device that draws nothing and records every text run painted on it, so a test reads
// what a widget showed, cut or whole, without reading pixels.
class TextRecorder final : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size, int dpi = 96) : m_engine(std::make_unique<Engine>()), m_size(size), m_dpi(dpi) {}

    QPaintEngine *paintEngine() const override { return m_engine.get(); }
    const QList<PaintedText> &texts() const { return m_engine->texts; }
    void clear() { m_engine->texts.clear(); }

    // Records what the widget paints of itself.
    static QList<PaintedText> of(QWidget *widget)
    {
        TextRecorder recorder(widget->size(), widget->logicalDpiX());
        widget->render(&recorder);
        return recorder.texts();
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / (10 * m_dpi);
        case PdmHeightMM: return m_size.height() * 254 / (10 * m_dpi);
        case PdmNumColors: return 1 << 24;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return m_dpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QFontMetricsF metrics(item.font());
            const QRectF local(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            const QTransform transform = painter()->transform();
            PaintedText t{item.text(), transform.mapRect(local), std::nullopt};
            if (painter()->hasClipping())
                t.clip = transform.mapRect(painter()->clipBoundingRect());
            texts.append(t);
        }
        QList<PaintedText> texts;
    };

    std::unique_ptr<Engine> m_engine;
    QSize m_size;
    int m_dpi;
};

// The text without the bidirectional marks and isolates that wrap amounts in Arabic.
inline QString withoutMarks(QString text)
{
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return text.remove(marks);
}

// Whether a shown text is the whole text or its start cut with an ellipsis.
inline bool wholeOrElided(const QString &shown, const QString &whole)
{
    const QString s = withoutMarks(shown);
    const QString w = withoutMarks(whole);
    return s == w || (s.endsWith(QChar(0x2026)) && s.size() > 1 && w.startsWith(s.chopped(1)));
}

} // namespace ravlo::test
