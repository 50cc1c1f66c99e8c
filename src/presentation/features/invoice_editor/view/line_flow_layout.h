#pragma once

#include <QLayout>
#include <QList>

namespace ravlo {

// Items side by side in reading order, wrapping onto the next run when the width is used up.
class LineFlowLayout final : public QLayout
{
    Q_OBJECT
public:
    explicit LineFlowLayout(QWidget *parent, int spacing, int runSpacing);
    ~LineFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    void insertWidget(int index, QWidget *widget);
    // Moves an item (by its widget) to a position.
    void move(QWidget *widget, int index);
    // Each run centred across the width; the layout then asks for the width of one run.
    void setCentred(bool centred);

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_spacing, m_runSpacing;
    bool m_centred = false;
};

} // namespace ravlo
