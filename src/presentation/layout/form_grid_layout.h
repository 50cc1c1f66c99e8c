#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

namespace ravlo {

// Lays fields out in as many equal columns as the width allows (at most maxColumns), flowing in
// reading order; a span takes two columns (or the whole row), a full-row span a row of its own.
class FormGridLayout final : public QLayout
{
    Q_OBJECT
public:
    enum class Span { one, two, fullRow };

    explicit FormGridLayout(QWidget *parent = nullptr, int minColumnWidth = 240, int spacing = 16, int runSpacing = 16);
    ~FormGridLayout() override;

    void addWidget(QWidget *widget, Span span = Span::one);
    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }

    void setMinColumnWidth(int width);
    void setSpacing(int spacing) override;
    void setRunSpacing(int spacing);
    void setMaxColumns(int columns);
    int minColumnWidth() const { return m_minColumnWidth; }
    int spacing() const override { return m_spacing; }
    int runSpacing() const { return m_runSpacing; }

    // The column count and column width for an available width.
    int columnCount(qreal width) const;
    qreal columnWidth(qreal width) const;
    // Each item's rectangle (left-to-right coordinates from 0,0) for a width.
    QList<QRectF> place(qreal width) const;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Item
    {
        QLayoutItem *item;
        Span span;
    };
    qreal itemHeight(const Item &item, qreal width) const;

    QList<Item> m_items;
    int m_minColumnWidth;
    int m_spacing;
    int m_runSpacing;
    int m_maxColumns = 4;
};

} // namespace ravlo
