#pragma once

#include "presentation/widgets/themed_widget.h"

#include <QPointer>

namespace ravlo {

class ResizeHandle;

// A list and the selected item's detail side by side with a draggable divider, or one of them
// below 600 px of its own width. Dragged list widths are remembered per key for the process.
class MasterDetail final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString storageKey;
        int listWidth = 400;
        int minListWidth = 280;
        int minDetailWidth = 360;
    };

    MasterDetail(QWidget *listPane, QWidget *placeholder, Options options, QWidget *parent = nullptr);

    // The detail pane (owned from then on; the previous one is deleted) and whether it shows.
    void setDetailPane(QWidget *detail);
    void setShowDetail(bool show);

    // The list width now (0 in the one-pane layout) and the remembered one of a key.
    int currentListWidth() const;
    static std::optional<int> rememberedWidth(const QString &key);
    static void forgetAllWidths();

    QWidget *listPane() const { return m_list; }
    QWidget *placeholder() const { return m_placeholder; }
    ResizeHandle *handle() const { return m_handle; }

    // Moves the divider by d pixels towards the end edge (a mirrored drag in Arabic).
    void dragBy(int d);
    void resetWidth();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class ResizeHandle;
    int maxListWidth() const;
    void relayout();

    QWidget *m_list;
    QPointer<QWidget> m_detail;
    QWidget *m_placeholder;
    Options m_options;
    bool m_showDetail = false;
    ResizeHandle *m_handle;
    int m_dragStartWidth = 0;
};

// The 9 px divider: a centred line, thicker and in the primary colour while hovered or dragged.
class ResizeHandle final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ResizeHandle(MasterDetail *owner);
    bool highlighted() const { return m_hovered || m_dragging; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void retranslate() override;

private:
    void setHighlight();

    MasterDetail *m_owner;
    bool m_hovered = false;
    bool m_dragging = false;
    qreal m_pressX = 0;
    qreal m_lineWidth = 1;
};

} // namespace ravlo
