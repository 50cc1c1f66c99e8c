#include "presentation/widgets/card_shadow.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <array>
#include <cmath>
#include <utility>

// Qt's own blur, the one its drop-shadow effect runs (exported by QtWidgets, not declared in a
// public header): the shadow is only the same picture when it is blurred the same way.
QT_BEGIN_NAMESPACE
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                          int transposed = 0);
QT_END_NAMESPACE

namespace ravlo {

namespace {

QMargins reachOf(const ShadowLayer &layer)
{
    // The effect's bounds: the card united with its shadow, the offset card grown by the blur.
    const auto out = [](qreal v) { return std::max(0, int(std::ceil(v))); };
    return {out(layer.blur - layer.offset.x()), out(layer.blur - layer.offset.y()), out(layer.blur + layer.offset.x()),
            out(layer.blur + layer.offset.y())};
}

// Past this distance from a corner a side's shadow no longer changes along the side, so a card of
// any length is drawn from the picture of a short one, its middle row and column stretched.
int straightFrom(const ShadowLayer &layer, qreal radius) { return int(std::ceil(radius + 4 * layer.blur)) + 8; }

// The side of the short card standing for one of `length`: the same parity (the blur works on
// pixel pairs) and a middle past both corners' reach, or the card itself when it is short.
int standIn(int length, int straight) { return length > 2 * straight ? 2 * straight + (length & 1) : length; }

} // namespace

CardShadow::CardShadow(QWidget *card, const ShadowLayer &layer, qreal radius)
    : QWidget(card->parentWidget()), m_card(card), m_layer(layer), m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    // Goes with the card, whichever of the two its parent deletes first.
    connect(card, &QObject::destroyed, this, [this] { delete this; });
    followParent();
}

CardShadow *CardShadow::of(const QWidget *card)
{
    const QWidget *parent = card->parentWidget();
    if (!parent)
        return nullptr;
    // Just behind its card, but look through all: the order may be changing.
    for (QObject *sibling : parent->children()) {
        auto *shadow = qobject_cast<CardShadow *>(sibling);
        if (shadow && shadow->m_card == card)
            return shadow;
    }
    return nullptr;
}

void CardShadow::setLayer(const ShadowLayer &layer)
{
    if (layer == m_layer)
        return;
    m_layer = layer;
    followPlace();
    update();
}

QMargins CardShadow::reach() const { return reachOf(m_layer); }

QImage CardShadow::render(QSize size, const ShadowLayer &layer, qreal radius, qreal ratio)
{
    // The steps of Qt's drop-shadow filter, over the card's filled outline as the card paints it.
    const QMargins reach = reachOf(layer);
    const QSize bounds = size.grownBy(reach);
    const auto canvas = [&] {
        QImage image(bounds * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(0);
        return image;
    };
    QImage card = canvas();
    {
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(QPointF(reach.left(), reach.top()), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                          radius);
    }
    QImage moved = canvas();
    {
        QPainter p(&moved);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(layer.offset, card);
    }
    QImage shadow = canvas();
    {
        QPainter p(&shadow);
        qt_blurImage(&p, moved, layer.blur, false, true);
    }
    {
        QPainter p(&shadow);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow.rect(), layer.color);
    }
    return shadow;
}

bool CardShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            followPlace();
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            followParent();
            break;
        default:
            break;
        }
    }
    return false;
}

void CardShadow::followParent()
{
    QWidget *parent = m_card->parentWidget();
    if (parent != parentWidget())
        setParent(parent);
    if (!parent)
        return; // hidden: a shadow without a parent would be a window of its own
    const QObjectList &siblings = parent->children();
    const qsizetype at = siblings.indexOf(m_card);
    if (at <= 0 || siblings.at(at - 1) != this)
        stackUnder(m_card);
    followPlace();
    setVisible(!m_card->isHidden());
}

void CardShadow::followPlace()
{
    if (m_card)
        setGeometry(m_card->geometry().marginsAdded(reach()));
}

void CardShadow::paintEvent(QPaintEvent *)
{
    if (!m_card)
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize card = m_card->size();
    const int straight = straightFrom(m_layer, m_radius);
    const QSize shortCard(standIn(card.width(), straight), standIn(card.height(), straight));
    const QString key = QStringLiteral("ravlo.cardShadow:%1x%2:%3:%4,%5:%6:%7:%8")
                            .arg(shortCard.width())
                            .arg(shortCard.height())
                            .arg(m_layer.color.rgba(), 0, 16)
                            .arg(m_layer.offset.x())
                            .arg(m_layer.offset.y())
                            .arg(m_layer.blur)
                            .arg(m_radius)
                            .arg(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap::fromImage(render(shortCard, m_layer, m_radius, ratio));
        QPixmapCache::insert(key, picture);
    }
    // Three spans per axis: up to the middle as pictured, the middle line stretched over the
    // difference in length, the rest as pictured.
    const QMargins reach = this->reach();
    const auto spans = [](int start, int pictured, int whole) {
        const int end = whole - (pictured - start - 1);
        return std::array<std::pair<int, int>, 3>{{{0, start}, {start, end}, {end, whole}}};
    };
    const auto pictured = [](int start, int pictured) {
        return std::array<std::pair<int, int>, 3>{{{0, start}, {start, start + 1}, {start + 1, pictured}}};
    };
    const QSize whole = card.grownBy(reach);
    const QSize drawn = shortCard.grownBy(reach);
    const int midX = reach.left() + std::min(straight, shortCard.width() / 2);
    const int midY = reach.top() + std::min(straight, shortCard.height() / 2);
    const auto toX = spans(midX, drawn.width(), whole.width()), fromX = pictured(midX, drawn.width());
    const auto toY = spans(midY, drawn.height(), whole.height()), fromY = pictured(midY, drawn.height());
    QPainter p(this);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF to(QPointF(toX[column].first, toY[row].first), QPointF(toX[column].second, toY[row].second));
            const QRectF from(QPointF(fromX[column].first, fromY[row].first) * ratio,
                              QPointF(fromX[column].second, fromY[row].second) * ratio);
            if (!to.isEmpty() && !from.isEmpty())
                p.drawPixmap(to, picture, from);
        }
    }
}

} // namespace ravlo
