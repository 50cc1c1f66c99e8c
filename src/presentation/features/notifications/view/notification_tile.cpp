/*
 * Builds and paints one row of the notification list and the band that heads a day. The tile keeps
 * its own copy of the notification and makes its labels once, in the constructor. Theme colours,
 * fonts and the title's weight are set in refreshTheme(), which the constructors call last because
 * it writes to labels that must already exist. Painting adds the background and the bottom line,
 * and mouse and keyboard both end in activated().
 */
#include "presentation/features/notifications/view/notification_tile.h"

#include "presentation/layout/edge_margins.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/letter_spacing.h"
#include "presentation/theme/j8_tokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ravlo {

namespace {

struct KindLook
{
    IconSubject icon;
    QColor colour;
};

// The widget is needed to look up the tokens and status colours that apply to it. A kind without a
// case of its own falls to the notificationsNone icon in the lineStrong colour.
KindLook lookOf(NotificationKind kind, const QWidget *w)
{
    const J8Tokens &t = J8Tokens::of(w);
    const StatusColors &s = StatusColors::of(w);
    switch (kind) {
    case NotificationKind::documentValidated:
    case NotificationKind::submissionAccepted: return {IconSubject::checkCircleOutline, s.success};
    case NotificationKind::documentInvalid:
    case NotificationKind::submissionRejected: return {IconSubject::errorOutline, t.dangerInk};
    case NotificationKind::documentReceived: return {IconSubject::incoming, s.info};
    case NotificationKind::documentCancelled:
    case NotificationKind::documentRejected: return {IconSubject::block, t.warningInk};
    default: break;
    }
    return {IconSubject::notificationsNone, t.lineStrong};
}

class Dot final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Read at paint time, so the dot keeps no colour of its own and a repaint is enough after
        // a theme change.
        p.setBrush(J8Tokens::of(this).primary);
        p.drawEllipse(rect());
    }
};

} // namespace

NotificationTile::NotificationTile(AppNotification notification, QString title, QString subtitle, QWidget *parent)
    : ThemedWidget(parent), m_notification(std::move(notification))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent() needs this, since
    // it tests underMouse().
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 16, 10, 16, 10);
    row->setSpacing(12);
    m_badge = new QLabel(this);
    m_badge->setFixedSize(40, 40);
    m_badge->setAlignment(Qt::AlignCenter);
    row->addWidget(m_badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    // Without this QLabel would guess the format, and a title holding markup would be shown as
    // rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setText(subtitle);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_dot = new Dot(this);
    m_dot->setFixedSize(10, 10);
    // Taken from the stored copy. The tile has no setter for the read flag, so a change of it
    // needs a new tile.
    m_dot->setVisible(!m_notification.read);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    setAccessibleName(title);
    refreshTheme();
}

QString NotificationTile::titleText() const { return m_title->text(); }
QString NotificationTile::subtitleText() const { return m_subtitle->text(); }
// Asks for the dot's own flag; isVisible() would also be false while the tile itself is not on
// screen.
bool NotificationTile::unreadDotShown() const { return !m_dot->isHidden(); }
bool NotificationTile::titleBold() const { return m_title->font().weight() >= QFont::DemiBold; }

void NotificationTile::refreshTheme()
{
    const J8Tokens &t = tokens();
    const KindLook look = lookOf(m_notification.kind, this);
    QColor soft = look.colour;
    soft.setAlphaF(0.12);
    m_badge->setPixmap(themedIcon(look.icon, look.colour).pixmap(20, 20));
    // HexArgb carries the 12 % alpha into the style sheet, where a plain name() would give an
    // opaque colour. The radius of 20 is half the badge's fixed 40, which makes it a circle.
    m_badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(soft.name(QColor::HexArgb)));
    QFont title = font();
    title.setPointSizeF(10.5);
    title.setWeight(m_notification.read ? QFont::Normal : QFont::DemiBold);
    styleLabel(m_title, title, t.ink);
    // The same font measures the height limit below: with a line spacing of 15 the subtitle gets 2
    // * 15 + 2 = 32 pixels.
    QFont small = font();
    small.setPointSizeF(9);
    styleLabel(m_subtitle, small, t.inkMuted);
    // At most two lines.
    m_subtitle->setMaximumHeight(QFontMetrics(small).lineSpacing() * 2 + 2);
}

void NotificationTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const J8Tokens &t = tokens();
    if (underMouse() || hasFocus())
        p.fillRect(rect(), t.surfaceAlt);
    p.setPen(t.line);
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

// Taken, so that the release comes here too.
void NotificationTile::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void NotificationTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The release arrives here even when the pointer has left the tile, so dragging off before
    // letting go cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
}

void NotificationTile::keyPressEvent(QKeyEvent *event)
{
    // Return is the key of the main block, Enter the one on the keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

NotificationDayHeader::NotificationDayHeader(QString label, QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 16, 6, 16, 6);
    // The capitals become the label's text, so text() returns them and not the label as it was
    // passed.
    m_label = new QLabel(label.toUpper(), this);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    refreshTheme();
}

QString NotificationDayHeader::text() const { return m_label->text(); }

void NotificationDayHeader::refreshTheme()
{
    QFont f = font();
    f.setPointSizeF(8.5);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, latinSpacing(themeFor(this).arabic, 0.6));
    styleLabel(m_label, f, tokens().inkMuted);
}

void NotificationDayHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().surfaceAlt);
}

} // namespace ravlo
