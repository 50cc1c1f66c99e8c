/*
 * Lays out a fixed-height bar of two text labels between an optional back button and an optional
 * refresh button. The full strings are kept apart from the labels, which show a shortened copy
 * that elide() works out again after a resize, a theme change or a retranslation. The constructor
 * creates the children first and calls retranslate() and refreshTheme() last, because both reach
 * the labels through elide().
 */
#include "presentation/features/settings/view/section_header.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kBack{u"Back", u"رجوع"};

} // namespace

SectionHeader::SectionHeader(QString title, QString subtitle, bool compact, std::function<void()> back,
                             std::optional<RefreshButton::Refresh> refresh, QWidget *parent)
    : ThemedWidget(parent), m_titleText(std::move(title)), m_subtitleText(std::move(subtitle))
{
    setObjectName(QStringLiteral("sectionHeader"));
    setFixedHeight(76);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, compact ? 8 : 20, 0, 16, 1);
    row->setSpacing(8);
    if (compact) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("back"));
        // In compact width the callback must hold a function, since calling an empty std::function
        // throws.
        connect(m_back, &QToolButton::clicked, this, [back] { back(); });
        row->addWidget(m_back);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_subtitle = new QLabel(this);
    for (QLabel *label : {m_title, m_subtitle}) {
        label->setTextFormat(Qt::PlainText);
        // With the Ignored policy the text's length has no say in the header's width; the labels
        // take what the row leaves and elide() fits the text to it.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    texts->setAlignment(Qt::AlignVCenter);
    row->addLayout(texts, 1);
    if (refresh) {
        m_refresh = new RefreshButton(*refresh, this);
        row->addWidget(m_refresh);
    }
    retranslate();
    refreshTheme();
}

QSize SectionHeader::sizeHint() const { return {320, 76}; }

void SectionHeader::elide()
{
    // Cuts from the stored full text, not from the label's own, so a header that grows wider gets
    // its words back.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_titleText, Qt::ElideRight, std::max(1, m_title->width())));
    m_subtitle->setText(
        QFontMetrics(m_subtitle->font()).elidedText(m_subtitleText, Qt::ElideRight, std::max(1, m_subtitle->width())));
    m_title->setToolTip(m_titleText);
}

void SectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(tokens().line);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

void SectionHeader::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    elide();
}

void SectionHeader::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_title, theme.font(TextRole::titleMedium), theme.tokens.ink);
    styleLabel(m_subtitle, AppFonts::make(theme.families(TextRole::bodySmall), 13), theme.tokens.inkMuted);
    if (m_back) {
        // Back points towards the start edge, which is on the right in right-to-left layouts, so
        // the forward arrow is used there.
        const IconSubject arrow = isRightToLeft() ? IconSubject::arrowForward : IconSubject::arrowBack;
        m_back->setIcon(themedIcon(arrow, theme.tokens.ink));
    }
    // The new fonts have other widths, so the earlier cut no longer fits.
    elide();
}

void SectionHeader::retranslate()
{
    if (m_back)
        m_back->setToolTip(kBack.text(activeL10n()));
    elide();
}

} // namespace ravlo
