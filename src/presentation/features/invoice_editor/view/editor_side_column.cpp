/*
 * Builds the widgets that show an invoice's totals, its problems and the submit controls, and
 * brings them in line with a given editor state. Their owner pushes a whole state each time;
 * neither widget listens for changes itself. RunningTotal compares the new values with the shown
 * ones before it replaces its child, while EditorSideColumn passes each state straight on to its
 * cards.
 */
#include "presentation/features/invoice_editor/view/editor_side_column.h"

#include "l10n/tx.h"
#include "presentation/features/invoice_editor/view/submit_button.h"
#include "presentation/features/invoice_editor/view/totals_card.h"
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/staged_form_footer.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kSideReady{u"Ready to submit", u"جاهز للإرسال"};
constexpr Tx kSideTotal{u"Total", u"الإجمالي"};

} // namespace

void applyChecks(ChecksCard *card, const ChecksCardSetup &setup)
{
    card->setOnMore(setup.onMore);
    card->setOnValidate(setup.onValidate);
    card->setFootnote(setup.footnote);
    card->setProblems(setup.problems, setup.revealed);
}

RunningTotal::RunningTotal(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void RunningTotal::setState(const EditorState &state)
{
    const AppLocalizations &l10n = activeL10n();
    const qsizetype errors = state.errors().size();
    const bool warn = state.showAll && errors > 0;
    // With showAll set and two errors the label is problemsShort(2), a dot and "Total"; until
    // showAll is set it stays "Total", however many errors there are.
    const QString label = warn ? l10n.problemsShort(errors) + u" · "_s + kSideTotal.text(l10n) : kSideTotal.text(l10n);
    const std::optional<Decimal> amount = state.calc.totalAmount;
    // A state that changes none of the three shown values keeps the present child. The m_total
    // test covers the first call, when there is no child yet.
    if (m_total && amount == m_amount && label == m_label && warn == m_warn)
        return;
    m_amount = amount;
    m_label = label;
    m_warn = warn;
    // A footer total is made with its values; a change makes a new one in its place.
    delete m_total;
    m_total = new FooterTotal(amount, u"EGP"_s, label, warn, m_onTap, this);
    m_layout->addWidget(m_total);
}

EditorSideColumn::EditorSideColumn(std::shared_ptr<const CodeTables> tables, std::function<void()> submit,
                                   bool withSubmit, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_totals = new TotalsCard(std::move(tables), this);
    m_checks = new ChecksCard(4, kSideReady, this);
    column->addWidget(m_totals);
    column->addWidget(m_checks);
    if (withSubmit) {
        m_submit = new SubmitButton(SubmitButton::Size::big, false, this);
        // Calling an empty std::function throws, so the action is tested on each click.
        connect(m_submit, &QPushButton::clicked, this, [submit = std::move(submit)] {
            if (submit)
                submit();
        });
        m_hint = new SubmitHint(this);
        column->addWidget(m_submit);
        column->addSpacing(-8);
        column->addWidget(m_hint);
    }
}

void EditorSideColumn::setState(const EditorState &state, const ChecksCardSetup &checks, bool canSubmit,
                                const std::optional<CloudSigningProgress> &progress)
{
    m_totals->setTotals(state.calc, state.draft.soldCurrency());
    applyChecks(m_checks, checks);
    // The button and the hint are made together or not at all, so one test covers both.
    if (m_submit) {
        m_submit->setState(canSubmit, state.submitting, progress);
        m_hint->setProblems(int(state.errors().size()));
    }
}

} // namespace ravlo
