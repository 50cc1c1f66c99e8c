#pragma once

#include "presentation/theme/j8_tokens.h"

#include <QPointer>
#include <QWidget>

class QImage;

namespace ravlo {

// A rounded card's resting drop shadow, painted by a sibling just behind the card from a cached,
// stretched picture. It looks as Qt's drop-shadow effect draws it, but a repaint inside the card
// costs nothing here, where the effect would render and blur the whole card again.
class CardShadow final : public QWidget
{
    Q_OBJECT
public:
    // Follows `card`'s place, size, visibility, parent and stacking, and goes with it; the card's
    // outline is filled and rounded by `radius`.
    CardShadow(QWidget *card, const ShadowLayer &layer, qreal radius);
    // The shadow following `card`, if any.
    static CardShadow *of(const QWidget *card);

    void setLayer(const ShadowLayer &layer);
    // Where the shadow reaches beyond the card on each side.
    QMargins reach() const;

    // The shadow alone as Qt's drop-shadow effect draws it around a card of `size` filled to its
    // rounded outline, at `ratio` device pixels per pixel, over the effect's bounds (the card's
    // rectangle grown by reach()).
    static QImage render(QSize size, const ShadowLayer &layer, qreal radius, qreal ratio);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followParent();
    void followPlace();

    QPointer<QWidget> m_card;
    ShadowLayer m_layer;
    qreal m_radius;
};

} // namespace ravlo
