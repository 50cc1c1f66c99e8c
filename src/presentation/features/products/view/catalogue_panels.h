#pragma once

#include "presentation/widgets/themed_widget.h"

class QVBoxLayout;

namespace ravlo {

// The small count pill of the catalogue's lists: highlighted in the warning colours.
class CountBadge final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CountBadge(QString label = {}, bool highlight = false, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setHighlight(bool highlight);
    QString label() const { return m_label; }
    bool highlight() const { return m_highlight; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QString m_label;
    bool m_highlight;
};

// The card that frames each panel of the products page: a head strip, the body, an optional foot.
// Shrunk, it is as tall as its content; otherwise its body takes the height left.
class CataloguePanel final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CataloguePanel(QWidget *head, QWidget *body, QWidget *foot = nullptr, QWidget *parent = nullptr);
    void setShrink(bool shrink);
    bool shrink() const { return m_shrink; }
    QWidget *head() const { return m_head; }
    QWidget *body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_head;
    QWidget *m_body;
    QWidget *m_foot;
    bool m_shrink = false;
};

} // namespace ravlo
