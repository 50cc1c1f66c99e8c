/*
 * Builds the bar below a staged form and the tappable total that can sit in it. A StageNav passed
 * to setNav drives the bar: it is stored, decides which buttons are visible and how wide they may
 * be, and then texts and icons are refreshed from it. Clicks call the callbacks in that stored
 * copy, so a new StageNav takes effect without reconnecting anything.
 */
#include "presentation/widgets/staged_form_footer.h"

#include "l10n/tx.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/display_components.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace ravlo {

namespace {

constexpr Tx backText{u"Back", u"رجوع"};
constexpr Tx nextText{u"Next", u"التالي"};
// The trailing space is needed because the stage title is appended directly.
constexpr Tx nextPrefix{u"Next: ", u"التالي: "};

} // namespace

FooterTotal::FooterTotal(std::optional<Decimal> amount, QString currency, QString label, bool warn,
                         std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), m_warn(warn)
{
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(0);
    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    // Both child labels let mouse events through, so a press on the text lands on the button and
    // counts as its click.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_amount = new MoneyText(amount, std::move(currency), std::nullopt, this);
    m_amount->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_label);
    column->addWidget(m_amount);
    setAccessibleName(label);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, std::move(onTap));
}

QString FooterTotal::label() const { return m_label->text(); }
QSize FooterTotal::sizeHint() const { return layout()->sizeHint(); }

// The label is styled when the widget is polished, which Qt does before it is first shown, and
// again on each theme change. The event still goes on to the base class.
bool FooterTotal::event(QEvent *event)
{
    if (event->type() == themeChangedEvent() || event->type() == QEvent::Polish) {
        const AppTheme theme = themeFor(this);
        styleLabel(m_label, AppFonts::make(theme.families(TextRole::labelMedium), 12, m_warn ? 500 : 400),
                   m_warn ? theme.tokens.dangerInk : theme.tokens.inkMuted);
    }
    return QAbstractButton::event(event);
}

StageFooter::StageFooter(QWidget *total, QWidget *lastAction, QWidget *parent)
    : ThemedWidget(parent), m_total(total), m_lastAction(lastAction)
{
    m_row = new QHBoxLayout(this);
    m_row->setSpacing(0);
    // An empty widget stands in for a missing total, so setNav can use m_total without a null
    // check. m_lastAction stays null when absent and is checked instead.
    if (!m_total)
        m_total = new QWidget;
    m_total->setParent(this);
    m_row->addWidget(m_total, 1);
    m_row->addStretch(0); // keeps Back and Next at the end while there is no total
    m_back = new QPushButton(this);
    m_back->setAutoDefault(false);
    m_row->addWidget(m_back);
    m_gap = new QSpacerItem(12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_row->addSpacerItem(m_gap);
    // Next and the last action share this box, so one maximum width limits both and they take the
    // same place in the row.
    m_nextBox = new QWidget(this);
    auto *nextLayout = new QHBoxLayout(m_nextBox);
    nextLayout->setContentsMargins(0, 0, 0, 0);
    m_next = new QPushButton(m_nextBox);
    m_next->setAutoDefault(false);
    m_next->setProperty("variant", QStringLiteral("filled"));
    m_next->setLayoutDirection(Qt::LeftToRight); // the arrow goes after the label, set per language below
    nextLayout->addWidget(m_next);
    if (m_lastAction) {
        m_lastAction->setParent(m_nextBox);
        nextLayout->addWidget(m_lastAction);
    }
    m_row->addWidget(m_nextBox);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_nav.onBack)
            m_nav.onBack();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_nav.onNext)
            m_nav.onNext();
    });
    // The default has index 0 and count 0, and 0 >= -1 counts as last, so Back and Next stay
    // hidden until a real StageNav arrives.
    setNav(StageNav{});
}

void StageFooter::setNav(const StageNav &nav)
{
    m_nav = nav;
    // Must be set before retranslate and refreshTheme below, since both read m_compact to choose
    // texts and sizes.
    m_compact = WindowSize::of(this) == WindowSize::compact;
    m_total->setVisible(nav.showsSummary);
    m_back->setVisible(nav.index > 0);
    // With four stages, index 3 is the last: Next gives way to the last action, if there is one.
    const bool last = nav.index >= nav.count - 1;
    m_next->setVisible(!last);
    if (m_lastAction)
        m_lastAction->setVisible(last);
    m_nextBox->setMaximumWidth(m_compact ? 210 : 340);
    m_gap->changeSize(m_compact ? 8 : 12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Qt applies a spacer's changed size only after its layout is invalidated.
    m_row->invalidate();
    const int bottom = nav.inCard ? 14 : (m_compact ? 16 : 12);
    m_row->setContentsMargins(nav.inCard ? 20 : 16, nav.inCard ? 14 : 12, nav.inCard ? 20 : 16, bottom);
    retranslate();
    refreshTheme();
    update();
}

void StageFooter::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_back->setToolTip(backText.text(l10n) + QStringLiteral(" (Ctrl+PageUp)"));
    // Compact windows show only the arrow; the tooltip and accessible name still carry the word.
    // Elsewhere the previous stage's title is used only inside a card, and only when it isn't
    // empty.
    m_back->setText(m_compact ? QString()
                              : (m_nav.inCard && !m_nav.previousTitle.isEmpty() ? m_nav.previousTitle : backText.text(l10n)));
    m_back->setAccessibleName(backText.text(l10n));
    m_next->setToolTip(nextText.text(l10n) + QStringLiteral(" (Ctrl+PageDown)"));
    const QString label = m_nav.nextTitle.isEmpty() ? nextText.text(l10n) : nextPrefix.text(l10n) + m_nav.nextTitle;
    // The text gets 150 px when compact and 280 px otherwise. The accessible name below keeps the
    // full label even when this one is cut.
    m_next->setText(m_next->fontMetrics().elidedText(label, Qt::ElideRight, (m_compact ? 210 : 340) - 60));
    m_next->setAccessibleName(label);
    // The forward arrow after the label, on the reading side.
    m_next->setLayoutDirection(Qt::RightToLeft == layoutDirection() ? Qt::LeftToRight : Qt::RightToLeft);
}

void StageFooter::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    // Arrows in the reading direction: the back arrow points to the leading side.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The two arrow icons swap in right-to-left layouts.
    m_back->setIcon(themedIcon(rtl ? IconSubject::arrowForward : IconSubject::arrowBack, t.ink));
    m_next->setIcon(themedIcon(rtl ? IconSubject::arrowBack : IconSubject::arrowForward, t.onPrimary));
    if (m_compact) {
        m_back->setFixedWidth(52);
        m_back->setStyleSheet(QStringLiteral("QPushButton { min-height: 50px; max-height: 50px; min-width: 50px; padding: 0; }"));
        m_next->setStyleSheet(QStringLiteral("QPushButton { min-height: 50px; max-height: 50px; font-size: 15px; }"));
    } else {
        // setFixedWidth in the compact branch sets both minimum and maximum, so both must be
        // released here when the window grows.
        m_back->setMinimumWidth(0);
        m_back->setMaximumWidth(QWIDGETSIZE_MAX);
        m_back->setStyleSheet(QString());
        m_next->setStyleSheet(QString());
    }
}

void StageFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const J8Tokens &t = tokens();
    if (!m_nav.inCard) {
        // Outside a card the bar paints its own background, then blends four rows from the line
        // colour towards the surface in steps of 0, 0.25, 0.5 and 0.75. Inside a card only the top
        // line is drawn.
        p.fillRect(rect(), t.surface);
        // A soft shadow above the bar.
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRect(0, i, width(), 1), lerpColor(t.line, t.surface, i / 4.0));
    }
    p.fillRect(QRect(0, 0, width(), 1), t.line);
}

} // namespace ravlo
