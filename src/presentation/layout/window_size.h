#pragma once

#include <QWidget>

#include <functional>

namespace ravlo {

// The three width classes the screens adapt to.
class WindowSize
{
public:
    enum Class { compact, medium, expanded };

    // w < 600 compact; up to 1024 (inclusive) medium; above expanded.
    static Class of(qreal width);
    // The class of the widget's window's current width.
    static Class of(const QWidget *widget);
};

// Shows what its builder makes for the width class of its own width, and builds again whenever
// that class changes (or rebuild() is called).
class AdaptiveBuilder final : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(WindowSize::Class)>;
    explicit AdaptiveBuilder(Builder builder, QWidget *parent = nullptr);

    WindowSize::Class sizeClass() const { return m_class; }
    QWidget *current() const { return m_child; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Builder m_builder;
    WindowSize::Class m_class = WindowSize::compact;
    QWidget *m_child = nullptr;
    bool m_built = false;
};

} // namespace ravlo
