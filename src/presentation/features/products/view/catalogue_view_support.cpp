/*
 * Supplies the small pieces that the catalogue's views share: the language key for names, theme
 * fonts, labels, text buttons, colours and a switch. The switch keeps its drawing in a static
 * function that takes all its state as arguments, so a delegate can draw the same picture without
 * a widget.
 */
#include "presentation/features/products/view/catalogue_view_support.h"

#include "presentation/widgets/themed_widget.h"

#include <QLabel>
#include <QPushButton>

namespace ravlo {

QString catalogueLanguage() { return activeL10n().isEnglish() ? QStringLiteral("en") : QStringLiteral("ar"); }

// Pixel sizes are whole numbers, so the size is rounded: 12.5 becomes 13 and 13.5 becomes 14.
QFont catalogueFont(const QWidget *widget, qreal size, int weight)
{
    QFont f = themeFor(widget).font(TextRole::bodyMedium);
    f.setPixelSize(qRound(size));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // A QLabel guesses the format by default; with plain text, a product name that holds tags is
    // shown as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *textButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setProperty("variant", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor categoryColour(std::uint32_t argb) { return QColor::fromRgba(argb); }

} // namespace ravlo

#include <QPainter>

namespace ravlo {

TillSwitch::TillSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The track has a fixed size of 36 by 22 and is centred in the rectangle, whatever the size of
// that. The painter's state is saved and restored because a delegate goes on drawing with the same
// painter.
void TillSwitch::paint(QPainter &p, const QRect &rect, bool on, bool rtl, const J8Tokens &t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect.center().x() - 18, rect.center().y() - 11, 36, 22);
    p.setPen(on ? Qt::NoPen : QPen(t.lineStrong, 1.5));
    p.setBrush(on ? t.primary : t.surfaceSunken);
    p.drawRoundedRect(track, 11, 11);
    // The knob stands at the right when the switch is on in a left-to-right layout or off in a
    // right-to-left one. For a rectangle of 40 by 24 at the origin, the track runs from x 1 to 37
    // and the knob's centre is at x 26 or 12.
    const bool knobAtRight = on != rtl;
    const QPointF knob(knobAtRight ? track.right() - 11 : track.left() + 11, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(on ? t.onPrimary : t.inkMuted);
    p.drawEllipse(knob, on ? 8 : 6, on ? 8 : 6);
    p.restore();
}

void TillSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), isChecked(), layoutDirection() == Qt::RightToLeft, J8Tokens::of(this));
}

} // namespace ravlo
