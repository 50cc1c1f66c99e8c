/*
 * Shows a list of form problems as a card with a badge, a title, tappable rows and a footnote. The
 * setters of ChecksCard only store their value and call refresh(), which derives all that is shown
 * from the stored state and ends in refreshTheme() for fonts and colours. Whether a callback is
 * set also decides what is visible, not just what a click does. Errors and warnings count
 * differently: errors alone drive the badge, title and card tone, while both kinds take up rows.
 */
#include "presentation/widgets/checks_card.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace ravlo {

namespace {

constexpr Tx problemToFix{u"Problem to fix", u"مشكلة يجب إصلاحها"};
constexpr Tx problemsToFix{u"Problems to fix", u"مشكلات يجب إصلاحها"};
constexpr Tx toComplete{u"To complete", u"ما زال مطلوبًا"};
constexpr Tx validateText{u"Validate", u"تحقق"};
constexpr Tx everythingFilled{u"Everything ETA requires is filled in.", u"كل ما تشترطه المصلحة مُعبّأ."};
constexpr Tx moreSuffix{u" more", u" أخرى"};

// Warnings are left out, so a list of two warnings counts 0 and the card takes its ready form.
int errorCount(const QList<StageProblem> &problems)
{
    return int(std::count_if(problems.begin(), problems.end(), [](const StageProblem &p) { return p.isError; }));
}

// The circular badge of the header: a check mark when clean, else the number of errors.
class CountBadge final : public QWidget
{
public:
    using QWidget::QWidget;
    QString text;
    bool check = false;
    QColor fill, ink;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        p.setPen(ink);
        p.setFont(check ? iconFont(15) : AppFonts::make({AppFonts::sansArabic()}, 12, 700));
        p.drawText(rect(), Qt::AlignCenter, check ? QString(iconGlyph(IconSubject::check)) : text);
    }
};

} // namespace

ProblemRow::ProblemRow(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 12, 8, 32, 8);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::RichText); // escaped texts, the place in semibold
    m_label->setWordWrap(true);
    // Presses on the text have to reach the row beneath, which is the actual button.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_problem.onTap)
            m_problem.onTap();
    });
}

void ProblemRow::setProblem(const StageProblem &problem, bool revealed)
{
    m_problem = problem;
    m_revealed = revealed;
    m_label->setText(QStringLiteral("<b>") + QString(problem.where + QStringLiteral(": ")).toHtmlEscaped() + QStringLiteral("</b>") +
                     problem.message.toHtmlEscaped());
    // The sentence is given without markup here, since the label's own text carries the bold tags
    // and escapes.
    setAccessibleName(text());
    const auto [fill, ink] = tone();
    Q_UNUSED(fill);
    styleLabel(m_label, AppFonts::make(themeFor(this).families(TextRole::bodyMedium), 13), ink);
    // Set again with each problem because the layout direction may have changed, and a box layout
    // does not mirror its margins. The 32 px side keeps the text clear of the chevron, which
    // paintEvent() draws between 6 and 26 px from the trailing edge.
    static_cast<QHBoxLayout *>(layout())->setContentsMargins(layoutDirection() == Qt::RightToLeft ? 32 : 12, 8,
                                                             layoutDirection() == Qt::RightToLeft ? 12 : 32, 8);
    updateGeometry();
    update();
}

// Hides QAbstractButton::text(), which is not virtual and which this class never sets; a call
// through a base pointer does not get this sentence.
QString ProblemRow::text() const { return m_problem.where + QStringLiteral(": ") + m_problem.message; }

// Warnings are decided first and look the same whether revealed or not; an error stays neutral
// until the problems are revealed, then turns to the danger colours.
QPair<QColor, QColor> ProblemRow::tone() const
{
    const J8Tokens &t = J8Tokens::of(this);
    if (!m_problem.isError)
        return {t.warningSoft, t.warningInk};
    if (m_revealed)
        return {t.dangerSoft, t.dangerInk};
    return {t.surfaceAlt, t.inkSoft};
}

// The height depends on how the message wraps, so the hint measures it at a nominal 240 px; a
// parent layout gets the height for the real width from heightForWidth().
QSize ProblemRow::sizeHint() const { return {240, heightForWidth(240)}; }
QSize ProblemRow::minimumSizeHint() const { return {80, 36}; }
int ProblemRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ProblemRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [fill, ink] = tone();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    p.setPen(ink);
    p.setFont(iconFont(18));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect chevron(rtl ? 6 : width() - 26, 0, 20, height());
    // Points to the trailing side.
    p.drawText(chevron, Qt::AlignCenter, QString(iconGlyph(rtl ? IconSubject::chevronStart : IconSubject::chevronEnd)));
}

ChecksCard::ChecksCard(int maxShown, Tx readyTitle, QWidget *parent)
    : ThemedWidget(parent), m_maxShown(maxShown), m_readyTitle(readyTitle)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    m_badge = new CountBadge(this);
    m_badge->setFixedSize(22, 22);
    head->addWidget(m_badge);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    head->addWidget(m_title, 1);
    m_validate = new QPushButton(this);
    m_validate->setProperty("variant", QStringLiteral("text"));
    // In a dialog Qt makes push buttons auto-default, and Enter could then press this one.
    m_validate->setAutoDefault(false);
    head->addWidget(m_validate);
    column->addLayout(head);
    // The callback is looked up at the click, so one set or replaced later works without
    // connecting again.
    connect(m_validate, &QPushButton::clicked, this, [this] {
        if (m_onValidate)
            m_onValidate();
    });
    m_ready = new QLabel(this);
    m_ready->setTextFormat(Qt::PlainText);
    m_ready->setWordWrap(true);
    column->addWidget(m_ready);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(8);
    column->addLayout(m_rowLayout);
    m_more = new QPushButton(this);
    m_more->setProperty("variant", QStringLiteral("text"));
    m_more->setAutoDefault(false);
    column->addWidget(m_more, 0, Qt::AlignLeading);
    connect(m_more, &QPushButton::clicked, this, [this] {
        if (m_onMore)
            m_onMore();
    });
    m_moreText = new QLabel(this);
    m_moreText->setTextFormat(Qt::PlainText);
    column->addWidget(m_moreText);
    m_footnoteLabel = new QLabel(this);
    m_footnoteLabel->setTextFormat(Qt::PlainText);
    m_footnoteLabel->setWordWrap(true);
    column->addWidget(m_footnoteLabel);
    // Has to come last: refresh() writes to every child widget created above.
    refresh();
}

void ChecksCard::setProblems(QList<StageProblem> problems, bool revealed)
{
    m_problems = std::move(problems);
    m_revealed = revealed;
    refresh();
}

void ChecksCard::setOnMore(std::function<void()> onMore)
{
    m_onMore = std::move(onMore);
    refresh();
}

void ChecksCard::setOnValidate(std::function<void()> onValidate)
{
    m_onValidate = std::move(onValidate);
    refresh();
}

void ChecksCard::setFootnote(std::optional<QString> footnote)
{
    m_footnote = std::move(footnote);
    refresh();
}

// Follows the errors alone, so the card can be in the success colours while warning rows are still
// listed.
QPair<QColor, QColor> ChecksCard::tone() const
{
    const J8Tokens &t = tokens();
    if (errorCount(m_problems) == 0)
        return {t.successSoft, t.successInk};
    if (m_revealed)
        return {t.dangerSoft, t.dangerInk};
    return {t.surfaceSunken, t.inkSoft};
}

void ChecksCard::refresh()
{
    const AppLocalizations &l10n = activeL10n();
    const int errors = errorCount(m_problems);
    const bool clean = errors == 0;
    // The member is a plain QWidget pointer because CountBadge is local to this source file; the
    // cast holds as long as the constructor creates a CountBadge there.
    auto *badge = static_cast<CountBadge *>(m_badge);
    badge->check = clean;
    badge->text = QString::number(errors);
    std::tie(badge->fill, badge->ink) = tone();
    badge->update();
    if (clean)
        m_title->setText(m_readyTitle.text(l10n));
    else if (m_revealed)
        m_title->setText((errors == 1 ? problemToFix : problemsToFix).text(l10n));
    else
        m_title->setText(toComplete.text(l10n));
    m_validate->setText(validateText.text(l10n));
    // Offered only while it can still change something: with a callback set, errors left and the
    // problems not yet revealed.
    m_validate->setVisible(m_onValidate && !m_revealed && !clean);
    m_ready->setText(everythingFilled.text(l10n));
    // Stricter than the title: a single warning gives the ready title and the check mark, but this
    // sentence stays hidden because the list is not empty.
    m_ready->setVisible(clean && m_problems.isEmpty());

    // With 5 problems and a limit of 3, shown is 3 and rest below is 2: the button reads "2 more"
    // when a callback is set, otherwise the plain text reads "+2".
    const int shown = int(std::min<qsizetype>(m_maxShown, m_problems.size()));
    // Existing rows are reused from the front and only the surplus at the end is deleted; deleting
    // a row also takes it out of the layout.
    while (m_rows.size() > shown)
        delete m_rows.takeLast();
    while (m_rows.size() < shown) {
        auto *row = new ProblemRow(this);
        m_rowLayout->addWidget(row);
        m_rows.append(row);
    }
    for (int i = 0; i < shown; ++i)
        m_rows[i]->setProblem(m_problems.at(i), m_revealed);

    const int rest = int(m_problems.size()) - shown;
    m_more->setText(QString::number(rest) + moreSuffix.text(l10n));
    m_more->setVisible(rest > 0 && m_onMore);
    m_moreText->setText(QStringLiteral("+") + QString::number(rest));
    m_moreText->setVisible(rest > 0 && !m_onMore);
    m_footnoteLabel->setText(m_footnote.value_or(QString()));
    m_footnoteLabel->setVisible(m_footnote.has_value());
    refreshTheme();
}

QString ChecksCard::badgeText() const
{
    auto *badge = static_cast<CountBadge *>(m_badge);
    // The painted check mark is a glyph of the icon font, so callers get an ordinary character in
    // its place.
    return badge->check ? QStringLiteral("✓") : badge->text;
}

QString ChecksCard::title() const { return m_title->text(); }
QString ChecksCard::moreText() const
{
    // Asks about visibility relative to the card, so the answer is right even before the card
    // itself is on screen, when isVisible() would be false.
    if (m_more->isVisibleTo(this))
        return m_more->text();
    return m_moreText->isVisibleTo(this) ? m_moreText->text() : QString();
}
bool ChecksCard::readySentenceShown() const { return m_ready->isVisibleTo(this); }
QList<ProblemRow *> ChecksCard::rows() const { return m_rows; }

void ChecksCard::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::titleSmall), 15, 600), t.ink);
    styleLabel(m_ready, theme.font(TextRole::bodySmall), t.inkSoft);
    styleLabel(m_moreText, theme.font(TextRole::bodySmall), t.inkMuted);
    styleLabel(m_footnoteLabel, AppFonts::make(theme.families(TextRole::bodySmall), 12), t.inkMuted);
    auto *badge = static_cast<CountBadge *>(m_badge);
    // The badge holds copies of the token colours, which would stay those of the old theme if not
    // fetched again.
    std::tie(badge->fill, badge->ink) = tone();
}

// A full refresh suffices because the ready title is kept as a Tx and the other captions are
// looked up again each time.
void ChecksCard::retranslate() { refresh(); }

void ChecksCard::paintEvent(QPaintEvent *) { paintCardSurface(this); }

void paintCardSurface(QWidget *widget)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(widget);
    const QRectF rect = widget->rect();
    for (const ShadowLayer &layer : t.shadowSmall) {
        p.setPen(Qt::NoPen);
        p.setBrush(layer.color);
        p.drawRoundedRect(rect.translated(layer.offset).adjusted(1, 1, -1, -1), 16, 16);
    }
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surface);
    // The half-pixel inset keeps the whole 1 px border inside the widget: on a 100 px width the
    // outline runs from 0.5 to 99.5 and its stroke covers 0 to 100.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace ravlo
