#pragma once

#include "presentation/features/dashboard/dashboard_figures.h"
#include "presentation/widgets/themed_widget.h"

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace ravlo {

// A rounded surface with a thin border around the dashboard's blocks.
class DashCard : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DashCard(QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_body;
};

// The label, a space and an arrow that points the way the text reads; only it is pressable.
class ArrowLink final : public ThemedWidget
{
    Q_OBJECT
public:
    ArrowLink(QString label, std::function<void()> action, QWidget *parent = nullptr);
    QString text() const;
    void press();

protected:
    void refreshTheme() override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void update_();

    QString m_label;
    std::function<void()> m_action;
    QLabel *m_text;
};

// The items' actions, which a card showing the same items again takes over.
class AttentionActionList
{
public:
    explicit AttentionActionList(const QList<AttentionItem> &items);
    void take(const QList<AttentionItem> &items);
    std::function<void()> action(qsizetype index) const;

private:
    std::shared_ptr<QList<std::function<void()>>> m_actions;
};

// The wide body's row: "Needs attention" with the count of all items, then the first three.
class AttentionStrip final : public DashCard
{
    Q_OBJECT
public:
    explicit AttentionStrip(const QList<AttentionItem> &items, QWidget *parent = nullptr);
    QString countText() const;
    int cellCount() const { return m_cells; }
    // The same items' new actions (the places they lead to may differ where their texts do not).
    void takeActions(const QList<AttentionItem> &items) { m_actions.take(items); }

private:
    AttentionActionList m_actions;
    QLabel *m_count = nullptr;
    int m_cells = 0;
};

// The narrow body's card: every item as a pressable row.
class AttentionList final : public DashCard
{
    Q_OBJECT
public:
    explicit AttentionList(const QList<AttentionItem> &items, QWidget *parent = nullptr);
    int rowCount() const { return m_rows; }
    void takeActions(const QList<AttentionItem> &items) { m_actions.take(items); }

private:
    AttentionActionList m_actions;
    int m_rows = 0;
};

// A pressable block: the quick tiles, the attention rows, the drafts and submissions rows.
class PressableRow : public ThemedWidget
{
    Q_OBJECT
public:
    explicit PressableRow(std::function<void()> action, bool divider = true, QWidget *parent = nullptr);
    void press();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_divider;
};

// New invoice, new receipt and credit note, side by side.
class QuickTiles final : public QWidget
{
    Q_OBJECT
public:
    explicit QuickTiles(std::function<void(const QString &)> go, QWidget *parent = nullptr);
    QList<PressableRow *> tiles() const { return m_tiles; }

private:
    QList<PressableRow *> m_tiles;
};

// A muted or ink label in the given size and weight, kept through theme changes.
QLabel *dashLabel(const QString &text, qreal pointSize, int weight = 400, bool muted = false, QWidget *parent = nullptr);
// The icon tile of an attention item: danger for urgent, warning otherwise.
QWidget *attentionIcon(const AttentionItem &item, int size, QWidget *parent);

} // namespace ravlo
