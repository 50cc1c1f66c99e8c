#pragma once

#include "presentation/app/container/kinds.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/invoice_editor/editor_scope.h"
#include "presentation/features/invoice_editor/view/editor_header_actions.h"
#include "presentation/features/invoice_editor/view/editor_review.h"
#include "presentation/features/invoice_editor/view/editor_sections.h"
#include "presentation/features/invoice_editor/view/editor_side_column.h"
#include "presentation/features/invoice_editor/view/editor_submit_flow.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/j8_tokens.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ravlo {

class BottomSheet;
class EditorHeader;
class EditorModeSwitch;
class ProfessionalPage;
class ReviewStage;
class Router;
class ScreenCommands;
class StagedForm;
class SubmitButton;

// Registers the editor's screen with the frame: its name and its maker. Start-up calls it once.
void registerInvoiceEditorScreens(ScreenRegistry &registry);

// The screen of the editor route, one per set of editor arguments: the header with the save
// status and actions, and the draft in the simple staged layout or on the professional page,
// with the notices, the checks, the totals and the submit flow around them. Ctrl+S saves and
// Ctrl+Enter submits while the page is the active one.
class InvoiceEditorScreen final : public ScreenPage
{
    Q_OBJECT
public:
    InvoiceEditorScreen(AppServices &services, const Page &page, EditorSections sections = EditorSections::defaults(),
                        QWidget *parent = nullptr);
    ~InvoiceEditorScreen() override;

    void setArgs(const Page &page) override;
    const EditorArgs &args() const { return m_args; }

    // The screen's actions.
    QCoro::Task<> saveDraft();
    QCoro::Task<> copy();
    QCoro::Task<> submit();
    void validate();
    void setMode(EditorMode mode);
    void close();

    // What the screen shows, for its tests.
    bool loaded() const { return m_scope.has_value(); }
    bool simpleLayout() const { return m_simple; }
    bool locked() const;
    EditorHeader *header() const { return m_header; }
    QWidget *loadingFrame() const { return m_frame; }
    StagedFormController *formController() const { return m_form; }
    StagedForm *stagedForm() const { return m_staged; }
    ProfessionalPage *professionalPage() const { return m_professional; }
    // The side column of the layout shown (the staged form's aside, or the professional one).
    EditorSideColumn *sideColumn() const;
    ReviewStage *reviewStage() const { return m_review; }
    RunningTotal *footerTotal() const { return m_footerTotal; }
    SubmitButton *footerSubmit() const { return m_footerSubmit; }
    // The notices above the content of the layout shown.
    QList<QWidget *> notices() const;
    // The sections of the simple layout built so far, by stage id.
    EditorSection *simpleSection(const QString &stageId) const { return m_simpleSections.value(stageId); }
    EditorHeaderActions *headerActions() const { return m_actions; }
    QPushButton *saveButton() const { return m_actions->saveButton(); }
    QToolButton *saveIconButton() const { return m_actions->saveIconButton(); }
    QToolButton *copyButton() const { return m_actions->copyButton(); }
    QMenu *moreMenu() const { return m_actions->moreMenu(); }
    EditorModeSwitch *modeSwitch() const { return m_actions->modeSwitch(); }
    QWidget *sheetContent() const { return m_sheet; }
    void openSheet();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const StateEntry<InvoiceEditorController> &entry() const;
    std::shared_ptr<InvoiceEditorController> controller() const;
    EditorNavigation navigation() const;
    Decimal threshold() const;
    QString title() const;
    void refresh();
    void showState(const EditorState &state);
    void buildHeader();
    void updateHeader(const EditorState &state);
    void buildNotices(const EditorState &state);
    QList<QWidget *> makeNotices() const;
    void ensureSimple();
    void ensureProfessional();
    ChecksCardSetup checksSetup(const EditorState &state);
    void updateCommands(const EditorState &state);
    void watchProgress(bool submitting);
    // The values the save, copy and submit flows need, read now.
    EditorFlow flow();

    AppServices &m_services;
    EditorArgs m_args;
    Page m_page;
    EditorSections m_sections;
    std::shared_ptr<Router> m_router;
    std::shared_ptr<const CodeTables> m_tables;
    std::vector<Subscription> m_subscriptions;
    std::optional<Subscription> m_progressSubscription;
    std::optional<CloudSigningProgress> m_progress;

    std::optional<EditorScope> m_scope;
    bool m_simple = true;
    bool m_wasSimple = false;
    bool m_compact = false;
    WindowSize::Class m_windowClass = WindowSize::compact;
    QString m_noticeKey;
    bool m_offersSave = false, m_offersSubmit = false;
    bool m_stagesEnabled = true;

    EditorHeader *m_header = nullptr;
    EditorHeaderActions *m_actions = nullptr;

    QStackedWidget *m_body;
    QWidget *m_frame;
    QStackedWidget *m_layouts;
    StagedFormController *m_form;
    StagedForm *m_staged = nullptr;
    EditorSideColumn *m_stagedSide = nullptr;
    QPointer<ReviewStage> m_review;
    QHash<QString, QPointer<EditorSection>> m_simpleSections;
    QList<FormStage> m_stages;
    RunningTotal *m_footerTotal = nullptr;
    SubmitButton *m_footerSubmit = nullptr;
    ProfessionalPage *m_professional = nullptr;
    QPointer<QWidget> m_sheet;
    QPointer<BottomSheet> m_sheetHost;
    QPointer<TotalsCard> m_sheetTotals;
    QPointer<ChecksCard> m_sheetChecks;
    ScreenCommands *m_commands;
};

} // namespace ravlo
