/*
 * Shows what stands between a draft and its submission, and leads the user back to the fields
 * concerned. editorProblems turns the state's issues into tappable entries. EditorNavigation maps
 * an issue's path to its stage, uncovers optional parts and moves the staged form; it holds
 * references, so the editor and form must outlive it. ReviewStage puts the checks, totals, stage
 * summary and save card on one page. It is fed through setReview on each change, while arrange
 * alone decides what fits beside the form's side column.
 */
#include "presentation/features/invoice_editor/view/editor_review.h"

#include "l10n/issue_sentences.h"
#include "l10n/tx.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/invoice_stages.h"
#include "presentation/features/invoice_editor/view/totals_card.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/small_actions.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kReady{u"Ready to submit", u"جاهز للإرسال"};
constexpr Tx kReviewSummary{u"Summary", u"الملخص"};
constexpr Tx kEdit{u"Edit", u"تعديل"};
constexpr Tx kSaveDraftText{
    u"Not ready to send, or no eSeal on this device? Save it as a draft, problems and all, and finish it later.",
    u"غير جاهزة للإرسال، أو لا يوجد ختم إلكتروني على هذا الجهاز؟ احفظها كمسودة كما هي ولو بها أخطاء، وأكملها لاحقًا."};

QPixmap statusMark(StageStatus status, const J8Tokens &t)
{
    switch (status) {
    case StageStatus::problem: return themedIcon(IconSubject::errorOutline, t.dangerInk).pixmap(20, 20);
    case StageStatus::done: return themedIcon(IconSubject::checkCircleOutline, t.successInk).pixmap(20, 20);
    case StageStatus::todo: break;
    }
    // 40 device pixels at ratio 2 make a 20 by 20 mark, the same size as the icons above. Painting
    // is in logical units: a margin of 2.5, a circle of 15 and a margin of 2.5 fill the 20.
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(t.inkMuted, 1.6));
    painter.drawEllipse(QRectF(2.5, 2.5, 15, 15));
    return pixmap;
}

// Plain text keeps markup in a title or summary literal. Ignoring the mouse lets a click on a
// label reach the row beneath it, which is the actual button.
QLabel *plain(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Errors come before warnings, so a card that shows a limited number of entries from the top gives
// errors the first places.
QList<StageProblem> editorProblems(const AppLocalizations &l10n, const EditorState &state,
                                   const std::function<void(const ValidationIssue &)> &onTap)
{
    QList<StageProblem> problems;
    const auto add = [&](const QList<ValidationIssue> &issues, bool error) {
        for (const ValidationIssue &issue : issues) {
            // The entry is used after this call returns, so its handler captures the callback and
            // the issue by value; a reference to either could dangle.
            problems.append(StageProblem{InvoiceStages::where(l10n, state, issue), describeIssue(l10n, issue),
                                         [onTap, issue] {
                                             if (onTap)
                                                 onTap(issue);
                                         },
                                         error});
        }
    };
    add(state.errors(), true);
    add(state.warnings(), false);
    return problems;
}

// The professional layout stops after the validation itself, since it has no stages to move
// between.
void EditorNavigation::validate() const
{
    const bool ok = editor.validateAll();
    if (!simple)
        return;
    if (ok)
        form.goTo(u"review"_s);
    else
        showProblems();
}

// Works in two passes: the first collects the stages holding errors and the optional parts to
// uncover, the second picks where to go. Does nothing without a current state.
void EditorNavigation::showProblems() const
{
    const EditorState *state = editor.current();
    if (!state || !simple)
        return;
    QStringList reveal;
    QSet<QString> held;
    for (const ValidationIssue &error : state->errors()) {
        const QString stage = InvoiceStages::of(error.path);
        held.insert(stage);
        if (InvoiceStages::isOptional(error.path, *state, threshold) && !reveal.contains(stage))
            reveal.append(stage);
    }
    if (!reveal.isEmpty())
        form.revealOptional(reveal);
    // Walks the stages in form order, not in the order of the errors: with errors listed for the
    // fourth stage and then the second, the user lands on the second.
    for (const QString &id : InvoiceStages::ids()) {
        if (held.contains(id)) {
            form.goTo(id);
            return;
        }
    }
}

// Unlike showProblems it has no check for the simple layout, and it touches just the one path, so
// other fields keep their marking.
void EditorNavigation::open(const ValidationIssue &issue) const
{
    const EditorState *state = editor.current();
    if (!state)
        return;
    const QString stage = InvoiceStages::of(issue.path);
    if (InvoiceStages::isOptional(issue.path, *state, threshold))
        form.revealOptional({stage});
    editor.touch(issue.path);
    form.goTo(stage);
}

// Collects the paths of the errors in the stage being left and touches them in one call. Warnings
// are not looked at, and nothing is returned, so this cannot hold the user back. A stage without
// errors is left as it is.
void EditorNavigation::advance(const QString &stageId) const
{
    const EditorState *state = editor.current();
    if (!state)
        return;
    QStringList paths;
    bool optional = false;
    for (const ValidationIssue &error : state->errors()) {
        if (InvoiceStages::of(error.path) != stageId)
            continue;
        paths.append(error.path);
        // One error in an optional part is enough to uncover it, even when the stage's other
        // errors lie in required fields.
        optional = optional || InvoiceStages::isOptional(error.path, *state, threshold);
    }
    if (paths.isEmpty())
        return;
    if (optional)
        form.revealOptional({stageId});
    editor.touchAll(paths);
}

// The row is one button made of labels. Its children ignore the mouse, so a click anywhere on it,
// the chevron included, counts as a click on the row.
StepSummaryRow::StepSummaryRow(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 10, 4, 10);
    row->setSpacing(12);
    m_mark = plain(this);
    m_mark->setFixedSize(20, 20);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = plain(this);
    m_summary = plain(this);
    m_summary->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_summary);
    m_edit = plain(this);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    row->addLayout(column, 1);
    row->addWidget(m_edit, 0, Qt::AlignVCenter);
    auto *chevron = new MirroredIcon(IconSubject::chevronEnd, 18);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    restyle();
}

void StepSummaryRow::setStage(const FormStage &stage)
{
    m_status = stage.status;
    m_title->setText(stage.title);
    // A missing summary and an empty one are treated alike: the label is hidden, so it leaves no
    // gap under the title.
    const QString summary = stage.summary.value_or(QString());
    m_summary->setText(summary);
    m_summary->setVisible(!summary.isEmpty());
    // The button has no text of its own, so without this a screen reader would have no name for
    // it.
    setAccessibleName(stage.title);
    restyle();
}

// isVisibleTo asks whether the label would show if the row did, so the answer is right even while
// the page is hidden; isVisible would be false then.
QString StepSummaryRow::summaryText() const { return m_summary->isVisibleTo(this) ? m_summary->text() : QString(); }

// Sets again whatever depends on the theme, the language or the status. The mark is a finished
// pixmap with its colour painted in, so it has to be made anew rather than recoloured.
void StepSummaryRow::restyle()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    m_mark->setPixmap(statusMark(m_status, t));
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::bodyMedium), 14, 600), t.ink);
    styleLabel(m_summary, theme.font(TextRole::bodySmall), t.inkMuted);
    // At most two lines of summary.
    m_summary->setMaximumHeight(QFontMetrics(m_summary->font()).lineSpacing() * 2 + 2);
    styleLabel(m_edit, AppFonts::make(theme.families(TextRole::bodyMedium), 13, 500), t.inkSoft);
    m_edit->setText(kEdit.text(activeL10n()));
}

bool StepSummaryRow::event(QEvent *event)
{
    if (event->type() == themeChangedEvent() || event->type() == QEvent::LanguageChange)
        restyle();
    // The background depends on the pointer, so entering and leaving must ask for a repaint. The
    // event still goes on to the base class, which handles the clicks.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        update();
    return QAbstractButton::event(event);
}

// Paints just the hover background; the labels draw themselves on top, and without the pointer the
// card shows through.
void StepSummaryRow::paintEvent(QPaintEvent *)
{
    if (!underMouse())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(J8Tokens::of(this).surfaceAlt);
    painter.drawRoundedRect(rect(), 10, 10);
}

StepsSummary::StepsSummary(std::function<void(const QString &)> goTo, QWidget *parent)
    : ThemedWidget(parent), m_goTo(std::move(goTo))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 10);
    layout->setSpacing(6);
    m_title = plain(this);
    layout->addWidget(m_title);
    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(0);
    layout->addLayout(m_rowLayout);
    // Called here so that the title has its font and text from the start, without waiting for a
    // theme or language change.
    refreshTheme();
    retranslate();
}

// Rebuilds the rows when the stage ids differ, then refreshes their contents in either case.
// Ordinary edits keep the ids, so the row widgets stay in place while the user types.
void StepsSummary::setStages(const QList<FormStage> &stages)
{
    QStringList ids;
    for (const FormStage &stage : stages)
        ids.append(stage.id);
    // The lists are compared in order, so a reordering rebuilds the rows too; otherwise a row
    // would open the stage that used to be at its place.
    if (ids != m_ids) {
        // Rows follow the stage list; it changes only when stages are added or removed.
        while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
            // takeAt hands over the layout item but leaves its widget alive under this card, so
            // both are deleted, dividers included.
            delete item->widget();
            delete item;
        }
        m_rows.clear();
        m_ids = ids;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // Dividers stand between rows, not before the first: five stages give four. They are
            // kept out of m_rows, so its indexes match those of the stages.
            if (i > 0) {
                auto *divider = new QFrame(this);
                divider->setFrameShape(QFrame::HLine);
                divider->setFixedHeight(1);
                divider->setStyleSheet(u"background: %1; border: none;"_s.arg(tokens().line.name(QColor::HexArgb)));
                m_rowLayout->addWidget(divider);
            }
            auto *row = new StepSummaryRow(this);
            const QString id = ids.at(i);
            connect(row, &QAbstractButton::clicked, this, [this, id] {
                if (m_goTo)
                    m_goTo(id);
            });
            m_rowLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    // The block above leaves one row per stage in the same order, which makes the shared index
    // valid.
    for (qsizetype i = 0; i < stages.size(); ++i)
        m_rows.at(i)->setStage(stages.at(i));
}

void StepsSummary::paintEvent(QPaintEvent *) { paintCardSurface(this); }

void StepsSummary::retranslate() { m_title->setText(kReviewSummary.text(activeL10n())); }

void StepsSummary::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::titleMedium), 15, 600), theme.tokens.ink);
}

// Creates the cards once; setReview fills them later. The equal stretch gives checks and totals
// the same width when side by side, and the top alignment keeps the shorter one from being
// stretched.
ReviewStage::ReviewStage(AppServices &services, std::shared_ptr<const CodeTables> tables,
                         std::function<void(const QString &)> goTo, std::function<void()> saveDraft, QWidget *parent)
    : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_checks = new ChecksCard(12, kReady, this);
    m_totals = new TotalsCard(std::move(tables), this);
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cards->setSpacing(16);
    m_cards->addWidget(m_checks, 1, Qt::AlignTop);
    m_cards->addWidget(m_totals, 1, Qt::AlignTop);
    layout->addLayout(m_cards);
    m_summary = new StepsSummary(std::move(goTo), this);
    layout->addWidget(m_summary);
    m_saveCard = new SaveDraftCard(kSaveDraftText.text(activeL10n()), std::move(saveDraft), services, this);
    layout->addWidget(m_saveCard);
    layout->addStretch(1);
}

void ReviewStage::setReview(const EditorState &state, const QList<FormStage> &stages,
                         const std::function<void(const ValidationIssue &)> &open, bool canSave)
{
    m_checks->setProblems(editorProblems(activeL10n(), state, open), true);
    m_totals->setTotals(state.calc, state.draft.soldCurrency());
    m_summary->setStages(stages);
    m_saveCard->setVisible(canSave);
    // Must be set before arrange, which reads it to decide whether the checks card stays visible.
    m_hasErrors = state.hasErrors();
    arrange();
}

// A resize can move the window into or out of the compact class, so the card direction is worked
// out again.
void ReviewStage::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange();
}

void ReviewStage::arrange()
{
    StageLayoutScope *scope = StageLayoutScope::of(this);
    // arrange runs on each resize and each review, so the scope is connected once and remembered;
    // otherwise connections would pile up. The scope is looked up here rather than in the
    // constructor, when the page may not be inside one yet. The guarded pointer clears itself if
    // the scope is destroyed, so a later one gets connected.
    if (scope && m_scopeWatched != scope) {
        m_scopeWatched = scope;
        connect(scope, &StageLayoutScope::asideShownChanged, this, &ReviewStage::arrange);
    }
    const bool aside = StageLayoutScope::asideShownOf(this);
    m_totals->setVisible(!aside);
    // With the side column shown, the totals go and the checks stay only if there are errors; with
    // no errors both are hidden and the steps summary moves to the top. Without the column both
    // are shown.
    m_checks->setVisible(!aside || m_hasErrors);
    const bool compact = WindowSize::of(this) == WindowSize::compact;
    m_cards->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

} // namespace ravlo
