#pragma once

#include "core/utils/decimal.h"
#include "domain/entities/cloud_signing.h"
#include "presentation/features/invoice_editor/editor_state.h"
#include "presentation/widgets/staged_form_controller.h"

#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;

namespace ravlo {

class ChecksCard;
class CodeTables;
class FooterTotal;
class SubmitButton;
class SubmitHint;
class TotalsCard;

// What the checks cards of the editor show beside the problems.
struct ChecksCardSetup
{
    QList<StageProblem> problems;
    bool revealed = false;
    std::optional<QString> footnote;
    std::function<void()> onMore;     // none in the professional layout
    std::function<void()> onValidate;
};
void applyChecks(ChecksCard *card, const ChecksCardSetup &setup);

// The editor's running total: a footer total whose amount, label and warning follow the state;
// a tap runs the given action.
class RunningTotal final : public QWidget
{
    Q_OBJECT
public:
    explicit RunningTotal(std::function<void()> onTap, QWidget *parent = nullptr);
    // "Total", or the shown problem count and "Total" (then highlighted).
    void setState(const EditorState &state);
    FooterTotal *total() const { return m_total; }

private:
    std::function<void()> m_onTap;
    std::optional<Decimal> m_amount;
    QString m_label;
    bool m_warn = false;
    FooterTotal *m_total = nullptr;
    QHBoxLayout *m_layout;
};

// The editor's side column: the totals, the checks, the big submit button and the hint under it.
// The checks card alone (with the totals) also fills the professional layout's bottom sheet.
class EditorSideColumn final : public QWidget
{
    Q_OBJECT
public:
    EditorSideColumn(std::shared_ptr<const CodeTables> tables, std::function<void()> submit, bool withSubmit,
                     QWidget *parent = nullptr);

    void setState(const EditorState &state, const ChecksCardSetup &checks, bool canSubmit,
                  const std::optional<CloudSigningProgress> &progress);

    TotalsCard *totals() const { return m_totals; }
    ChecksCard *checks() const { return m_checks; }
    SubmitButton *submitButton() const { return m_submit; }
    SubmitHint *hint() const { return m_hint; }

private:
    TotalsCard *m_totals;
    ChecksCard *m_checks;
    SubmitButton *m_submit = nullptr;
    SubmitHint *m_hint = nullptr;
};

} // namespace ravlo
