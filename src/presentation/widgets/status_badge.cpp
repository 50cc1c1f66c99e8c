/*
 * Paints two kinds of status display: a one-line pill and a wider note with icon and wrapping
 * text. The pill's factories turn a domain status into a tone and a label, and paintEvent later
 * turns the tone into colours through colors(). A pill's label is set only at construction, in the
 * language active then, while its colours are looked up at each paint. The note splits its
 * colours: refreshTheme puts the foreground on the child labels, and paintEvent fills the
 * background behind them.
 */
#include "presentation/widgets/status_badge.h"

#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/theme/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace ravlo {

namespace {

constexpr int badgeHeight = 24;
constexpr int startInset = 8;
constexpr int endInset = 10;
constexpr int markerWidth = 8; // the ring; the dot is 6 and centred in the same room
constexpr int markerGap = 6;

} // namespace

StatusBadge::StatusBadge(QString label, BadgeTone tone, bool inProgress, QWidget *parent)
    : ThemedWidget(parent), m_label(std::move(label)), m_tone(tone), m_inProgress(inProgress)
{
    setFixedHeight(badgeHeight);
    // Maximum makes sizeHint() the upper limit: a layout never stretches the pill but may squeeze
    // it down to minimumSizeHint().
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    setToolTip(QString());
}

StatusBadge *StatusBadge::submission(SubmissionStatus status, QWidget *parent)
{
    // Indexed by the numeric value of the status, so the entries must keep the order of
    // SubmissionStatus, and a value above 4 would read past the end.
    static constexpr BadgeTone tones[] = {BadgeTone::pending, BadgeTone::success, BadgeTone::warning, BadgeTone::error,
                                          BadgeTone::neutral};
    // The ravlo:: qualifier is needed because the member label() hides the free function of that
    // name.
    return new StatusBadge(ravlo::label(status, activeL10n()), tones[int(status)], status == SubmissionStatus::inProgress, parent);
}

StatusBadge *StatusBadge::local(LocalDocumentState state, QWidget *parent)
{
    // The starting tone holds for a value that no case names. With no default label, compilers can
    // warn when an enumerator is missing from the switch.
    BadgeTone tone = BadgeTone::warning;
    switch (state) {
    case LocalDocumentState::valid: tone = BadgeTone::success; break;
    case LocalDocumentState::invalid:
    case LocalDocumentState::notAccepted: tone = BadgeTone::error; break;
    case LocalDocumentState::submitted: tone = BadgeTone::pending; break;
    // A rejection by the receiver gets the warning tone, apart from the error tone of invalid
    // documents; document() draws the same line. The two differ on unknown, which is a warning
    // here and neutral there.
    case LocalDocumentState::rejectedByReceiver:
    case LocalDocumentState::unknown: tone = BadgeTone::warning; break;
    case LocalDocumentState::cancelled: tone = BadgeTone::neutral; break;
    }
    return new StatusBadge(ravlo::label(state, activeL10n()), tone, false, parent);
}

StatusBadge *StatusBadge::document(DocumentStatus status, QWidget *parent)
{
    BadgeTone tone = BadgeTone::neutral;
    switch (status) {
    case DocumentStatus::valid: tone = BadgeTone::success; break;
    case DocumentStatus::invalid: tone = BadgeTone::error; break;
    case DocumentStatus::submitted: tone = BadgeTone::pending; break;
    case DocumentStatus::rejected: tone = BadgeTone::warning; break;
    case DocumentStatus::cancelled:
    case DocumentStatus::unknown: tone = BadgeTone::neutral; break;
    }
    return new StatusBadge(ravlo::label(status, activeL10n()), tone, false, parent);
}

StatusBadge *StatusBadge::code(CodeRequestStatus status, QWidget *parent)
{
    static constexpr Tx pending{u"Pending approval", u"بانتظار الموافقة"};
    static constexpr Tx approved{u"Approved", u"معتمد"};
    static constexpr Tx rejected{u"Rejected", u"مرفوض"};
    static constexpr Tx unknown{u"Unknown", u"غير معروف"};
    const AppLocalizations &l10n = activeL10n();
    switch (status) {
    case CodeRequestStatus::submitted: return new StatusBadge(pending.text(l10n), BadgeTone::pending, false, parent);
    case CodeRequestStatus::approved: return new StatusBadge(approved.text(l10n), BadgeTone::success, false, parent);
    case CodeRequestStatus::rejected: return new StatusBadge(rejected.text(l10n), BadgeTone::error, false, parent);
    // Any other status, including one added later, ends up as a neutral "Unknown" badge.
    default: break;
    }
    return new StatusBadge(unknown.text(l10n), BadgeTone::neutral, false, parent);
}

std::pair<QColor, QColor> StatusBadge::colors(const J8Tokens &t, BadgeTone tone)
{
    switch (tone) {
    case BadgeTone::pending: return {t.infoSoft, t.infoInk};
    case BadgeTone::success: return {t.successSoft, t.successInk};
    case BadgeTone::warning: return {t.warningSoft, t.warningInk};
    case BadgeTone::error: return {t.dangerSoft, t.dangerInk};
    // Neutral leaves the switch, so the return below also covers a value outside the enum.
    case BadgeTone::neutral: break;
    }
    return {t.neutralSoft, t.neutralInk};
}

// Both sizeHint and paintEvent take the font from here; if they differed, the measured width would
// no longer fit the painted text.
QFont StatusBadge::labelFont() const
{
    const AppTheme theme = themeFor(this);
    return AppFonts::make(theme.families(TextRole::labelSmall), 12, 600);
}

QSize StatusBadge::sizeHint() const
{
    // Rounded up: the painted text is elided when it misses by a fraction of a pixel.
    const int text = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_label))) + 1;
    // Fixed parts add up to 8 + 8 + 6 + 10 = 32 px. A label 50.2 px wide counts as 51 + 1 = 52,
    // giving 84 px, and paintEvent gets back 84 - 22 - 10 = 52 px for the text.
    return {startInset + markerWidth + markerGap + text + endInset, badgeHeight};
}

// Leaves out the text, so in a tight row the pill can shrink to 32 px while the marker stays whole
// and the label is elided.
QSize StatusBadge::minimumSizeHint() const { return {startInset + markerWidth + markerGap + endInset, badgeHeight}; }

// The theme can change the label font and with it the width, so the layout is told to ask for the
// size hint again.
void StatusBadge::refreshTheme() { updateGeometry(); }

void StatusBadge::paintEvent(QPaintEvent *)
{
    const auto [background, foreground] = colors(tokens(), m_tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // Laid out left to right, then mirrored as a whole in right-to-left layouts.
    const QRect marker = QStyle::visualRect(layoutDirection(), rect(), QRect(startInset, (height() - markerWidth) / 2, markerWidth, markerWidth));
    if (m_inProgress) {
        p.setPen(QPen(foreground, 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the outline, so moving it in by 1 px keeps the ring within
        // the 8 px marker.
        p.drawEllipse(QRectF(marker).adjusted(1, 1, -1, -1));
    } else {
        // The pen is still Qt::NoPen here, so the dot gets no outline that would enlarge it.
        p.setBrush(foreground);
        p.drawEllipse(QRectF(marker.center().x() - 2.5, marker.center().y() - 2.5, 6, 6));
    }
    const int textStart = startInset + markerWidth + markerGap;
    const QRect textRect = QStyle::visualRect(layoutDirection(), rect(),
                                              QRect(textStart, 0, std::max(0, width() - textStart - endInset), height()));
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(foreground);
    const QString shown = QFontMetrics(font).elidedText(m_label, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shown);
}

InfoBanner::InfoBanner(QString text, IconSubject icon, BannerTone tone, QWidget *action, QWidget *parent)
    : ThemedWidget(parent), m_icon(icon), m_tone(tone)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(18, 18);
    // Top alignment keeps the icon beside the first line when the text wraps.
    layout->addWidget(m_iconLabel, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    if (action)
        layout->addWidget(action);
    // Runs last because it needs both labels.
    refreshTheme();
}

QString InfoBanner::text() const { return m_text->text(); }

void InfoBanner::setText(const QString &text) { m_text->setText(text); }

std::pair<QColor, QColor> InfoBanner::colors(const AppTheme &theme, BannerTone tone)
{
    const StatusColors &s = theme.status;
    switch (tone) {
    case BannerTone::info: return {s.infoContainer, s.onInfoContainer};
    case BannerTone::success: return {s.successContainer, s.onSuccessContainer};
    case BannerTone::warning: return {s.warningContainer, s.onWarningContainer};
    case BannerTone::error: break;
    }
    // Error is the one tone whose pair comes from the theme itself instead of its status colours.
    return {theme.errorContainer(), theme.onErrorContainer()};
}

void InfoBanner::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const QColor foreground = colors(theme, m_tone).second;
    // A pixmap has its colour baked in, so it is rendered again for each theme.
    m_iconLabel->setPixmap(themedIcon(m_icon, foreground).pixmap(18, 18));
    styleLabel(m_text, theme.font(TextRole::bodyMedium), foreground);
}

void InfoBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors(themeFor(this), m_tone).first);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace ravlo
