#pragma once

#include "core/utils/decimal.h"
#include "presentation/features/invoice_editor/editor_state.h"
#include "presentation/widgets/staged_form_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class QBoxLayout;

namespace ravlo {

class AppServices;
class ChecksCard;
class CodeTables;
class InvoiceEditorController;
class TotalsCard;

// The state's errors and then its warnings as entries of a checks card, each located in words;
// a tap runs `onTap` with its issue.
QList<StageProblem> editorProblems(const AppLocalizations &l10n, const EditorState &state,
                                   const std::function<void(const ValidationIssue &)> &onTap);

// Leads the user from problems to their fields: validation, the reveal of optional parts that
// hold errors, and the marking of a stage's errors when the user moves on from it. The simple
// layout moves between stages; the professional one only shows the issues.
struct EditorNavigation
{
    InvoiceEditorController &editor;
    StagedFormController &form;
    bool simple;
    Decimal threshold;

    // Validates everything; the simple layout then goes to the review or to the problems.
    void validate() const;
    // Simple layout only: reveals the optional parts holding errors and goes to the first stage
    // with an error.
    void showProblems() const;
    // Reveals the issue's optional part, marks its field touched and goes to its stage.
    void open(const ValidationIssue &issue) const;
    // Before the staged form moves on from a stage: shows that stage's errors at their fields.
    void advance(const QString &stageId) const;
};

// One row of the steps summary: the stage's status mark, title and summary, and "Edit".
class StepSummaryRow final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit StepSummaryRow(QWidget *parent = nullptr);
    void setStage(const FormStage &stage);
    QString summaryText() const;
    StageStatus status() const { return m_status; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void restyle();

    StageStatus m_status = StageStatus::todo;
    QLabel *m_mark;
    QLabel *m_title;
    QLabel *m_summary;
    QLabel *m_edit;
};

// The card "Summary" with one row per stage; a tap on a row goes to that stage.
class StepsSummary final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit StepsSummary(std::function<void(const QString &)> goTo, QWidget *parent = nullptr);
    void setStages(const QList<FormStage> &stages);
    QList<StepSummaryRow *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    std::function<void(const QString &)> m_goTo;
    QStringList m_ids;
    QLabel *m_title;
    QVBoxLayout *m_rowLayout;
    QList<StepSummaryRow *> m_rows;
};

// The page of the review stage: the checks card with up to 12 problems and the totals (left out
// where the staged form's side column shows them), the steps summary and the save-draft card.
class ReviewStage final : public ThemedWidget
{
    Q_OBJECT
public:
    ReviewStage(AppServices &services, std::shared_ptr<const CodeTables> tables,
                std::function<void(const QString &)> goTo, std::function<void()> saveDraft, QWidget *parent = nullptr);

    // `stages` are the five stages before the review; `open` opens an issue; the save-draft card
    // shows only while `canSave`.
    void setReview(const EditorState &state, const QList<FormStage> &stages,
                const std::function<void(const ValidationIssue &)> &open, bool canSave);

    ChecksCard *checks() const { return m_checks; }
    TotalsCard *totals() const { return m_totals; }
    StepsSummary *summary() const { return m_summary; }
    QWidget *saveDraftCard() const { return m_saveCard; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    bool m_hasErrors = false;
    QPointer<QObject> m_scopeWatched;
    ChecksCard *m_checks;
    TotalsCard *m_totals;
    QBoxLayout *m_cards;
    StepsSummary *m_summary;
    QWidget *m_saveCard;
};

} // namespace ravlo
