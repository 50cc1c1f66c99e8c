/*
 * Shows which environment the saved connection points at, as a pill with a dot and a label and as
 * a thin stripe. The chip and the stripe listen to the container's connection entry, reduce it to
 * an optional environment with environmentOf() and hand that to setEnvironment(), which hides the
 * widget when there is nothing to show. The chip turns the environment into a tone, a text and a
 * host name for its pill, which knows nothing of connections. The pill's drawing, tooltip and
 * shownLabel() share one test of the current width against the size hint, so they agree on whether
 * the label is visible.
 */
#include "presentation/widgets/environment_views.h"

#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/theme/fonts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace ravlo {

namespace {

// Custom environments share the pre-production tone, which is also the fallback after the switch.
// EnvironmentStripe::color() groups them the same way, so a new kind needs a choice in both
// places.
EnvTone toneOf(EtaEnvironmentKind kind)
{
    switch (kind) {
    case EtaEnvironmentKind::production: return EnvTone::live;
    case EtaEnvironmentKind::testing: return EnvTone::sandbox;
    case EtaEnvironmentKind::preprod:
    case EtaEnvironmentKind::custom: break;
    }
    return EnvTone::preprod;
}

// The environment of the connection entry's value, if any.
std::optional<EtaEnvironment> environmentOf(const AsyncValue<std::optional<ConnectionConfig>> &state)
{
    // The optionals are nested: the outer one is empty when the entry has no value, the inner one
    // when that value holds no connection. Both are tested before the configuration is read.
    if (state.value && *state.value)
        return (*state.value)->environment;
    return std::nullopt;
}

} // namespace

EnvironmentPill::EnvironmentPill(EnvTone tone, QString label, QString tooltip, bool onDark, bool compact, QWidget *parent)
    : ThemedWidget(parent), m_tone(tone), m_label(std::move(label)), m_tooltip(std::move(tooltip)), m_onDark(onDark),
      m_compact(compact)
{
    updateToolTip();
    setFixedHeight(compact ? 22 : 24);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void EnvironmentPill::set(EnvTone tone, QString label, QString tooltip)
{
    m_tone = tone;
    m_label = std::move(label);
    m_tooltip = std::move(tooltip);
    // This uses the width the pill has now; if the new label leads the layout to resize it,
    // resizeEvent() works the tooltip out again.
    updateToolTip();
    updateGeometry();
    update();
}

// The dark pre-production and sandbox backgrounds are the stripe's two colours at a low alpha, so
// a change of hue belongs in both places.
std::pair<QColor, QColor> EnvironmentPill::colors(const J8Tokens &t, EnvTone tone, bool onDark)
{
    switch (tone) {
    case EnvTone::live: return onDark ? std::pair{argb(0x242BD4A4), argb(0xFF5BE3BC)} : std::pair{t.successSoft, t.successInk};
    case EnvTone::preprod: return onDark ? std::pair{argb(0x29F2A516), argb(0xFFF6C56F)} : std::pair{t.warningSoft, t.warningInk};
    case EnvTone::sandbox: break;
    }
    return onDark ? std::pair{argb(0x2E8EA0E6), argb(0xFFC3CDF5)} : std::pair{t.infoSoft, t.infoInk};
}

QFont EnvironmentPill::labelFont() const
{
    return AppFonts::make(themeFor(this).families(TextRole::labelMedium), m_compact ? 10.5 : 12, 600);
}

// A compact pill whose text measures 40.2 px asks for 6 + 6 + 5 + 42 + 6 = 65 px: margin, dot,
// gap, text, margin. paintEvent() repeats the margins and gaps, so they must change together.
QSize EnvironmentPill::sizeHint() const
{
    const int margin = m_compact ? 6 : 10;
    const int gap = m_compact ? 5 : 7;
    // Rounded up: the painted text is elided when it misses by a fraction of a pixel.
    const int text = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_label))) + 1;
    return {margin + 6 + gap + text + margin, m_compact ? 22 : 24};
}

// A square of the pill's height, which is just the room the round chip needs.
QSize EnvironmentPill::minimumSizeHint() const
{
    const int side = m_compact ? 22 : 24;
    return {side, side};
}

// With a hint of 65 px, a width of 64 already drops the whole label.
bool EnvironmentPill::labelFits() const
{
    return width() >= sizeHint().width();
}

QString EnvironmentPill::shownLabel() const
{
    return labelFits() ? m_label : QString();
}

void EnvironmentPill::updateToolTip()
{
    setToolTip(labelFits() || m_label.isEmpty() ? m_tooltip : m_label + u'\n' + m_tooltip);
}

void EnvironmentPill::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    updateToolTip();
}

void EnvironmentPill::paintEvent(QPaintEvent *)
{
    const auto [background, foreground] = colors(tokens(), m_tone, m_onDark);
    const int margin = m_compact ? 6 : 10;
    const int gap = m_compact ? 5 : 7;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    // A compact pill given 30 px draws a 22 px circle from x = 4, with the dot from x = 12 to 18.
    if (!labelFits()) {
        // A round chip with the dot alone, in the middle of the room given.
        const QRectF chip((width() - height()) / 2.0, 0, height(), height());
        p.drawEllipse(chip);
        const QRectF dot(chip.center() - QPointF(3, 3), QSizeF(6, 6));
        if (m_tone == EnvTone::live)
            p.drawEllipse(dot.adjusted(-3, -3, 3, 3));
        p.setBrush(foreground);
        p.drawEllipse(dot);
        return;
    }
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // The dot and the text are laid out as if left to right; visualRect() mirrors both for a
    // right-to-left layout.
    const QRect dot = QStyle::visualRect(layoutDirection(), rect(), QRect(margin, (height() - 6) / 2, 6, 6));
    if (m_tone == EnvTone::live) {
        p.setBrush(background);
        p.drawEllipse(QRectF(dot).adjusted(-3, -3, 3, 3)); // the glow
    }
    p.setBrush(foreground);
    p.drawEllipse(QRectF(dot));
    const int start = margin + 6 + gap;
    const QRect text = QStyle::visualRect(layoutDirection(), rect(), QRect(start, 0, std::max(0, width() - start - margin), height()));
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(foreground);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, m_label);
}

EnvironmentChip::EnvironmentChip(bool onDark, bool shortLabel, bool compact, QWidget *parent)
    : ThemedWidget(parent), m_shortLabel(shortLabel)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pill = new EnvironmentPill(EnvTone::preprod, QString(), QString(), onDark, compact, this);
    layout->addWidget(m_pill);
    // Comes after the pill is made, because retranslate() writes to it once there is an
    // environment. Until then the chip stays hidden.
    setEnvironment(std::nullopt);
}

void EnvironmentChip::watch(AppServices &services)
{
    // The callback captures this widget, so the subscription is held in a member and goes when the
    // widget does.
    m_subscription = services.container().listen(
        services.data.connectionProvider,
        std::function<void(const AsyncValue<std::optional<ConnectionConfig>> &)>(
            [this](const AsyncValue<std::optional<ConnectionConfig>> &state) { setEnvironment(environmentOf(state)); }),
        true);
}

void EnvironmentChip::setEnvironment(std::optional<EtaEnvironment> environment)
{
    m_environment = std::move(environment);
    setVisible(m_environment.has_value());
    retranslate();
}

void EnvironmentChip::retranslate()
{
    // Without an environment the hidden pill simply keeps its last text.
    if (!m_environment)
        return;
    static constexpr Tx live{u"Live", u"مباشر"};
    static constexpr Tx preprodShort{u"Pre-prod", u"ما قبل الإنتاج"};
    const AppLocalizations &l10n = activeL10n();
    const EtaEnvironmentKind kind = m_environment->kind();
    QString text = label(*m_environment, l10n);
    // Production reads as "Live · " and the environment's label. The short form replaces the label
    // for pre-production alone; other kinds keep theirs in full.
    if (kind == EtaEnvironmentKind::production)
        text = live.text(l10n) + QStringLiteral(" · ") + text;
    else if (kind == EtaEnvironmentKind::preprod && m_shortLabel)
        text = preprodShort.text(l10n);
    m_pill->set(toneOf(kind), text, m_environment->apiBaseUrl().host());
}

EnvironmentStripe::EnvironmentStripe(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(3);
    hide();
}

void EnvironmentStripe::watch(AppServices &services)
{
    m_subscription = services.container().listen(
        services.data.connectionProvider,
        std::function<void(const AsyncValue<std::optional<ConnectionConfig>> &)>(
            [this](const AsyncValue<std::optional<ConnectionConfig>> &state) { setEnvironment(environmentOf(state)); }),
        true);
}

void EnvironmentStripe::setEnvironment(std::optional<EtaEnvironment> environment)
{
    m_environment = std::move(environment);
    // Visibility follows color(), so production and a missing connection both hide the stripe.
    setVisible(color().has_value());
    update();
}

std::optional<QColor> EnvironmentStripe::color() const
{
    if (!m_environment || m_environment->kind() == EtaEnvironmentKind::production)
        return std::nullopt;
    return m_environment->kind() == EtaEnvironmentKind::testing ? argb(0xFF8EA0E6) : argb(0xFFF2A516);
}

void EnvironmentStripe::paintEvent(QPaintEvent *)
{
    if (const auto c = color())
        QPainter(this).fillRect(rect(), *c);
}

} // namespace ravlo
