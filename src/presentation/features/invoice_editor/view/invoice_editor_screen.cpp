/*
 * Shows one invoice draft for editing, as a staged form or as a professional page, and keeps the
 * layout in use in step with the editor's state. Changes of state, mode, settings, window class
 * and language lead to refresh(), which shows a loading or error view until state and mode are
 * known and then calls showState() with the new state. Each layout is built when first needed and
 * kept in a stack, and only the one on screen is brought up to date. Saving, copying and
 * submitting start from here as detached coroutines that hold no owning pointer to the screen.
 */
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"

#include "core/logging/logger.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/commands/screen_commands.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoice_editor/invoice_stages.h"
#include "presentation/features/invoice_editor/view/editor_notices.h"
#include "presentation/features/invoice_editor/view/editor_submit_flow.h"
#include "presentation/features/invoice_editor/view/professional_page.h"
#include "presentation/features/invoice_editor/view/submit_button.h"
#include "presentation/features/invoice_editor/view/totals_card.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/widgets/checks_card.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/staged_form.h"
#include "presentation/widgets/staged_form_footer.h"
#include "presentation/widgets/staged_form_page.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The trailing space joins the word to the document type that title() appends.
constexpr Tx kNew{u"New ", u"إنشاء "};
constexpr Tx kEdit{u"Edit ", u"تعديل "};
constexpr Tx kBuiltInRules{u"Field rules: built-in (ETA schema not downloaded yet)",
                           u"قواعد الحقول: مدمجة (لم يُنزَّل مخطط المصلحة بعد)"};

Logger &invoiceEditorScreenLog()
{
    return Logger::get(u"Editor");
}

} // namespace

InvoiceEditorScreen::InvoiceEditorScreen(AppServices &services, const Page &page, EditorSections sections,
                                         QWidget *parent)
    : ScreenPage(parent), m_services(services), m_args(page.editorArgs.value_or(EditorArgs::create())), m_page(page),
      m_sections(std::move(sections))
{
    Container &c = services.container();
    m_router = c.read(services.shell.routerProvider);
    m_tables = c.read(services.root.codeTablesProvider);
    m_form = new StagedFormController(this);

    // The layouts follow the width they are given: the wide ones' minimum must not hold the
    // window from narrowing into the compact ones.
    setMinimumSize(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_windowClass = WindowSize::of(this);
    // Set before buildHeader(), which builds the header for this flag.
    m_compact = m_windowClass == WindowSize::compact;
    buildHeader();
    // Two stacks are nested: the outer one swaps the loading or error frame with the layouts, the
    // inner one swaps the simple layout with the professional one.
    m_body = new QStackedWidget(this);
    m_frame = new QWidget(m_body);
    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(new LoadingView(m_frame));
    m_layouts = new QStackedWidget(m_body);
    m_body->addWidget(m_frame);
    m_body->addWidget(m_layouts);
    layout->addWidget(m_body, 1);

    m_commands = new ScreenCommands(c.read(services.shell.screenCommandRegistryProvider), {}, this);
    m_commands->followPage(*m_router, page.key);

    // The listeners come after the header, the stacks and the commands, because refresh() uses
    // them all. The direct call at the end shows whatever the providers hold already.
    m_subscriptions.push_back(c.listen<AsyncValue<EditorState>>(entry(), [this](const auto &) { refresh(); }));
    m_subscriptions.push_back(c.listen<AsyncValue<EditorMode>>(services.settings.editorModeProvider(EditorKind::invoice),
                                                               [this](const auto &) { refresh(); }));
    m_subscriptions.push_back(
        c.listen<AsyncValue<AppSettings>>(services.settings.appSettingsProvider, [this](const auto &) { refresh(); }));
    refresh();
}

InvoiceEditorScreen::~InvoiceEditorScreen()
{
    // The sheet lives on the window; it goes with the screen.
    delete m_sheetHost;
}

void InvoiceEditorScreen::setArgs(const Page &page) { m_page = page; }

// The arguments select the provider, so the state, the controller and the listener belong to the
// same editor only as long as m_args stays as it was at construction.
const StateEntry<InvoiceEditorController> &InvoiceEditorScreen::entry() const
{
    return m_services.editors.invoiceEditorProvider(m_args);
}

std::shared_ptr<InvoiceEditorController> InvoiceEditorScreen::controller() const
{
    return m_services.container().read(entry().holder());
}

// Made anew for each use, so that it carries the mode and the threshold of that moment. The shared
// pointer to the controller is not kept here, so the result should not be stored.
EditorNavigation InvoiceEditorScreen::navigation() const
{
    return EditorNavigation{*controller(), *m_form, m_simple, threshold()};
}

Decimal InvoiceEditorScreen::threshold() const
{
    const auto settings = m_services.container().read(m_services.settings.appSettingsProvider);
    // 25000 applies as long as the settings have no value, while they load or after they failed.
    return settings.value ? settings.value->effectiveReceiverIdThreshold() : Decimal(25000);
}

// Without a scope the screen counts as unlocked; showState() sets the scope before it asks.
bool InvoiceEditorScreen::locked() const
{
    return m_scope && (m_scope->state.readOnly || m_scope->state.submitting);
}

QString InvoiceEditorScreen::title() const
{
    const AppLocalizations &l10n = activeL10n();
    // The type is empty only for an existing draft whose state has not arrived yet, and the title
    // is then the bare word for editing. A new draft takes its type from the state or else from
    // the arguments, so the dereference in the first branch always has a value.
    const std::optional<DocumentTypeCode> type = m_scope ? std::optional(m_scope->state.draft.documentType)
                                                         : (m_args.draftId ? std::nullopt : std::optional(m_args.type));
    if (!m_args.draftId)
        return kNew.text(l10n) + label(*type, l10n).toLower();
    return type ? kEdit.text(l10n) + label(*type, l10n).toLower() : kEdit.text(l10n).trimmed();
}

void InvoiceEditorScreen::refresh()
{
    Container &c = m_services.container();
    const AsyncValue<EditorState> state = c.read(entry());
    const AsyncValue<EditorMode> mode = c.read(m_services.settings.editorModeProvider(EditorKind::invoice));
    // A mode that failed to load falls back to the simple layout instead of blocking the editor;
    // only a mode still loading holds a ready state back. A state that has both a value and an
    // error is shown by its value.
    if (state.value && (mode.value || mode.hasError())) {
        m_simple = mode.value.value_or(EditorMode::simple) == EditorMode::simple;
        showState(*state.value);
        return;
    }
    // Before the first state: the header with its close action, and the loading or error view.
    m_actions->hide();
    m_header->setTitle(title());
    QLayout *frame = m_frame->layout();
    // takeAt() gives up the layout item but leaves its widget a child of the frame. The item can
    // be freed at once, while the widget is hidden now so that it does not lie over the view that
    // replaces it.
    while (QLayoutItem *item = frame->takeAt(0)) {
        // Later: the retry that got here may be running inside the error view.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    if (state.hasError() && !state.value) {
        QPointer<InvoiceEditorScreen> self(this);
        // Retrying only invalidates the provider; the listener on its entry then brings the screen
        // back to refresh().
        frame->addWidget(new ErrorView(state.error, [self] {
            if (self)
                self->m_services.container().invalidate(self->entry());
        }));
    } else {
        frame->addWidget(new LoadingView);
    }
    m_body->setCurrentWidget(m_frame);
}

void InvoiceEditorScreen::showState(const EditorState &state)
{
    // Replaced before anything else here runs, since locked(), title() and the notices read the
    // scope and not the parameter.
    m_scope.emplace(EditorScope{activeL10n(), m_services, m_args, state, m_compact});
    const Decimal limit = threshold();

    // Entering the simple layout opens the stages whose optional fields already hold values.
    if (m_simple && !m_wasSimple) {
        QStringList filled;
        for (const QString &id : InvoiceStages::ids()) {
            if (InvoiceStages::filledOptional(id, state, limit) > 0)
                filled.append(id);
        }
        m_form->revealOptional(filled, false);
    }
    // Remembered so that the stages are revealed only on the change into the simple layout.
    // Otherwise each edit would open again what the user has closed; leaving the layout and coming
    // back does reveal them again.
    m_wasSimple = m_simple;

    // Reaches only the layouts that exist already. One that is made further down fetches its own
    // notices while it is built.
    buildNotices(state);
    const bool isLocked = locked();
    const ChecksCardSetup checks = checksSetup(state);
    // Has to run before the submit buttons get their state, as it sets or clears the m_progress
    // they are given.
    watchProgress(state.submitting);

    if (m_simple) {
        ensureSimple();
        m_stages = InvoiceStages::build(
            *m_scope,
            [this]() -> QWidget * {
                QPointer<InvoiceEditorScreen> self(this);
                m_review = new ReviewStage(
                    m_services, m_tables, [self](const QString &id) { if (self) self->m_form->goTo(id); },
                    [self] { if (self) detach(self->saveDraft(), invoiceEditorScreenLog()); });
                return m_review;
            },
            limit,
            [this](const QString &stageId) -> FormStage::PageBuilder {
                return [this, stageId]() -> QWidget * {
                    // Made without a parent and given the present scope at once, so the section is
                    // filled before its first showing. Later states reach it through
                    // m_simpleSections in the loop below.
                    EditorSection *section = m_sections.make(stageId, true, nullptr);
                    if (section) {
                        // A section made again for the same stage takes the place of the earlier
                        // one in the map.
                        m_simpleSections.insert(stageId, section);
                        if (m_scope)
                            section->setScope(*m_scope);
                    }
                    return section;
                };
            });
        // Passed on only when the lock changes, for instance when a submission starts and when it
        // ends.
        if (m_stagesEnabled != !isLocked) {
            m_stagesEnabled = !isLocked;
            m_staged->setStagesEnabled(m_stagesEnabled);
        }
        m_staged->setStages(m_stages);
        // The map does not own the sections; one that was destroyed with its page leaves a null
        // pointer that is skipped.
        for (const QPointer<EditorSection> &section : std::as_const(m_simpleSections)) {
            if (section)
                section->setScope(*m_scope);
        }
        m_stagedSide->setState(state, checks, !isLocked, m_progress);
        m_footerTotal->setState(state);
        m_footerSubmit->setState(!isLocked, state.submitting, m_progress);
        m_footerSubmit->setShortLabel(m_compact);
        // The review stage exists only after its builder above has run, so the first states may
        // find none.
        if (m_review) {
            QPointer<InvoiceEditorScreen> self(this);
            m_review->setReview(state, m_stages.mid(0, 5),
                                [self](const ValidationIssue &issue) { if (self) self->navigation().open(issue); },
                                !isLocked);
        }
        m_layouts->setCurrentWidget(m_staged);
    } else {
        ensureProfessional();
        m_professional->setWindowClass(m_windowClass);
        // The page is handed the lock together with the scope, and the side column and the bottom
        // bar get theirs separately.
        m_professional->setScope(*m_scope, isLocked);
        m_professional->side()->setState(state, checks, !isLocked, m_progress);
        m_professional->bottomTotal()->setState(state);
        m_professional->bottomSubmit()->setState(!isLocked, state.submitting, m_progress);
        m_layouts->setCurrentWidget(m_professional);
    }
    // An open sheet has cards of its own that belong to neither layout, so they are updated
    // outside the branches.
    if (m_sheetTotals)
        m_sheetTotals->setTotals(state.calc, state.draft.soldCurrency());
    if (m_sheetChecks)
        applyChecks(m_sheetChecks, checks);

    updateHeader(state);
    updateCommands(state);
    m_body->setCurrentWidget(m_layouts);
}

ChecksCardSetup InvoiceEditorScreen::checksSetup(const EditorState &state)
{
    const AppLocalizations &l10n = activeL10n();
    QPointer<InvoiceEditorScreen> self(this);
    ChecksCardSetup setup;
    const bool simple = m_simple;
    // In the simple layout a problem opens its place through the navigation; in the professional
    // layout it only touches the path. The mode is captured by value, so a setup keeps the
    // behaviour of the layout it was made for until the next state brings a new one.
    setup.problems = editorProblems(l10n, state, [self, simple](const ValidationIssue &issue) {
        if (!self)
            return;
        if (simple)
            self->navigation().open(issue);
        else
            self->controller()->touch(issue.path);
    });
    setup.revealed = state.showAll;
    // Only the presence of schemaLabel matters here: it picks the sentence, while the type and the
    // version in it come from the draft.
    if (state.schemaLabel) {
        const QString type = label(state.draft.documentType, l10n);
        const QString version = state.draft.documentVersion;
        if (l10n.isEnglish())
            setup.footnote = u"Field rules from ETA's "_s + type + u" "_s + version + u" schema"_s;
        else
            setup.footnote = u"قواعد الحقول من مخطط المصلحة: "_s + type + u" الإصدار "_s + version;
    } else {
        setup.footnote = kBuiltInRules.text(l10n);
    }
    if (simple) {
        setup.onMore = [self] {
            if (self)
                self->m_form->goTo(u"review"_s);
        };
    }
    setup.onValidate = [self] {
        if (self)
            self->validate();
    };
    return setup;
}

// Does nothing once the staged form exists. The side column, the running total and the submit
// button are kept as members, because showState() feeds them each new state directly.
void InvoiceEditorScreen::ensureSimple()
{
    if (m_staged)
        return;
    QPointer<InvoiceEditorScreen> self(this);
    const auto submitNow = [self] {
        if (self)
            detach(self->submit(), invoiceEditorScreenLog());
    };
    m_stagedSide = new EditorSideColumn(m_tables, submitNow, true);
    m_footerTotal = new RunningTotal([self] {
        if (self)
            self->m_form->goTo(u"review"_s);
    });
    m_footerSubmit = new SubmitButton(SubmitButton::Size::normal, m_compact);
    connect(m_footerSubmit, &QPushButton::clicked, this, submitNow);
    auto *lastAction = new QWidget;
    auto *lastLayout = new QHBoxLayout(lastAction);
    lastLayout->setContentsMargins(0, 0, 0, 0);
    lastLayout->addWidget(m_footerSubmit);
    m_staged = new StagedForm(
        m_form,
        [this, lastAction](const StageNav &nav, QWidget *previous) -> QWidget * {
            // The earlier footer is reused where there is one. A new footer gets the same running
            // total and button, so there must not be two footers in use at a time.
            auto *footer = qobject_cast<StageFooter *>(previous);
            if (!footer)
                footer = new StageFooter(m_footerTotal, lastAction);
            // Where the side column shows, it holds the big submit button already.
            m_footerSubmit->setVisible(nav.showsSummary);
            footer->setNav(nav);
            return footer;
        },
        m_stagedSide,
        [self](const QString &stageId) {
            if (self)
                self->navigation().advance(stageId);
        },
        m_layouts);
    // The form gets a function and not finished widgets, so each call makes the notices from the
    // scope of that moment.
    m_staged->setBanners([self]() {
        return self ? self->makeNotices() : QList<QWidget *>{};
    });
    m_layouts->addWidget(m_staged);
}

// Built once like the staged form, but with its notices handed over as widgets, since
// buildNotices() ran before this page existed.
void InvoiceEditorScreen::ensureProfessional()
{
    if (m_professional)
        return;
    QPointer<InvoiceEditorScreen> self(this);
    m_professional = new ProfessionalPage(
        m_sections, m_tables,
        [self] {
            if (self)
                detach(self->submit(), invoiceEditorScreenLog());
        },
        [self] {
            if (self)
                self->openSheet();
        },
        m_layouts);
    m_professional->setNotices(makeNotices());
    m_layouts->addWidget(m_professional);
}

EditorSideColumn *InvoiceEditorScreen::sideColumn() const
{
    return m_simple ? m_stagedSide : (m_professional ? m_professional->side() : nullptr);
}

void InvoiceEditorScreen::openSheet()
{
    // The sheet is filled from the scope, so it cannot open before the first state. While its
    // content is alive a further request does nothing.
    if (!m_scope || m_sheet)
        return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(16);
    m_sheetTotals = new TotalsCard(m_tables, content);
    m_sheetChecks = new ChecksCard(4, Tx(u"Ready to submit", u"جاهز للإرسال"), content);
    column->addWidget(m_sheetTotals);
    column->addWidget(m_sheetChecks);
    // Filled at once from the last state, as the next one may be long in coming; showState() keeps
    // the cards current from then on.
    m_sheetTotals->setTotals(m_scope->state.calc, m_scope->state.draft.soldCurrency());
    applyChecks(m_sheetChecks, checksSetup(m_scope->state));
    m_sheet = content;
    m_sheetHost = new BottomSheet(window(), content, true);
    m_sheetHost->open();
}

QList<QWidget *> InvoiceEditorScreen::notices() const
{
    if (!m_simple)
        return m_professional ? m_professional->notices() : QList<QWidget *>{};
    QList<QWidget *> shown;
    if (m_staged && m_form->current()) {
        // The simple layout keeps no list of its notices, so they are looked up by type in the
        // current page. The search goes to any depth and also finds banners that stand inside a
        // section.
        if (StagePage *page = m_staged->page(*m_form->current()))
            for (InfoBanner *banner : page->findChildren<InfoBanner *>())
                shown.append(banner);
    }
    return shown;
}

QList<QWidget *> InvoiceEditorScreen::makeNotices() const
{
    return m_scope ? makeEditorNotices(activeL10n(), m_scope->state, m_router.get()) : QList<QWidget *>{};
}

void InvoiceEditorScreen::buildNotices(const EditorState &state)
{
    const QString key = editorNoticesKey(activeL10n(), state);
    // An equal key means that the notices on screen still fit, which spares making them again on
    // every edit. changeEvent() clears the key to force new ones in the new language.
    if (key == m_noticeKey)
        return;
    m_noticeKey = key;
    QPointer<InvoiceEditorScreen> self(this);
    if (m_staged)
        m_staged->setBanners([self]() { return self ? self->makeNotices() : QList<QWidget *>{}; });
    if (m_professional)
        m_professional->setNotices(makeNotices());
}

// Called by the constructor and again when the compact flag or the language changes, because both
// are given to the header as it is built. m_actions and m_header point to the new widgets
// afterwards, so neither may be cached elsewhere.
void InvoiceEditorScreen::buildHeader()
{
    QPointer<InvoiceEditorScreen> self(this);
    m_actions = new EditorHeaderActions(m_compact, m_simple);
    connect(m_actions, &EditorHeaderActions::saveRequested, this, [self] {
        if (self)
            detach(self->saveDraft(), invoiceEditorScreenLog());
    });
    connect(m_actions, &EditorHeaderActions::copyRequested, this, [self] {
        if (self)
            detach(self->copy(), invoiceEditorScreenLog());
    });
    connect(m_actions, &EditorHeaderActions::validateRequested, this, &InvoiceEditorScreen::validate);
    connect(m_actions, &EditorHeaderActions::modeRequested, this, &InvoiceEditorScreen::setMode);
    auto *header = new EditorHeader(title(), m_compact, {m_actions}, this);
    connect(header, &EditorHeader::closeRequested, this, &InvoiceEditorScreen::close);
    if (m_header) {
        delete layout()->replaceWidget(m_header, header); // the old item is ours to free
        // replaceWidget() takes the old header out of the layout but does not delete it.
        delete m_header;
    } else {
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, header);
    }
    m_header = header;
    // A header that replaces another starts without reference and status and is filled from the
    // last scope. Before the first state there is nothing to save or submit, so the actions stay
    // hidden.
    if (m_scope)
        updateHeader(m_scope->state);
    else
        m_actions->hide();
}

void InvoiceEditorScreen::updateHeader(const EditorState &state)
{
    m_actions->show();
    m_header->setTitle(title());
    m_header->setReference(state.draft.internalId);
    const SaveStatus status = saveStatus(state.saveState, activeL10n(), J8Tokens::of(this), m_compact);
    m_header->setStatus(status.text, status.color);
    m_actions->setState(state, m_simple, m_args.draftId.has_value() && !state.submitting);
}

void InvoiceEditorScreen::updateCommands(const EditorState &state)
{
    const bool save = !state.readOnly;
    // True when the submit command may be offered, not while a submission runs. During a
    // submission of an editable draft saving is still offered and submitting is not.
    const bool submitting = !locked();
    // An inactive command set is filled even when both flags are unchanged; otherwise a first
    // state that matches the flags' starting values would leave the screen without commands.
    if (save == m_offersSave && submitting == m_offersSubmit && m_commands->isActive())
        return;
    m_offersSave = save;
    m_offersSubmit = submitting;
    QPointer<InvoiceEditorScreen> self(this);
    ScreenCommandSet set;
    if (save) {
        set.save = [self] {
            if (self)
                detach(self->saveDraft(), invoiceEditorScreenLog());
        };
    }
    if (submitting) {
        set.submit = [self] {
            if (self)
                detach(self->submit(), invoiceEditorScreenLog());
        };
    }
    m_commands->setCommands(std::move(set));
}

void InvoiceEditorScreen::watchProgress(bool submitting)
{
    // The first state after a submission drops both the subscription and the last progress, so the
    // next submission does not start with old values.
    if (!submitting) {
        m_progressSubscription.reset();
        m_progress.reset();
        return;
    }
    // Each progress value calls refresh(), which leads back here, so the running subscription has
    // to be kept and not made again.
    if (m_progressSubscription)
        return;
    const auto &progress = m_services.signing.cloudSigningProgressProvider;
    QPointer<InvoiceEditorScreen> self(this);
    m_progressSubscription = m_services.container().listen<AsyncValue<std::optional<CloudSigningProgress>>>(
        progress, [self](const AsyncValue<std::optional<CloudSigningProgress>> &value) {
            if (!self)
                return;
            // The value is an optional inside an optional: one that has not loaded and one that
            // loaded empty both become no progress.
            self->m_progress = value.value.value_or(std::nullopt);
            self->refresh();
        });
    // Takes over the progress that is there already, so the buttons set later in the same
    // showState() show it without waiting for a change.
    const auto now = m_services.container().read(progress);
    m_progress = now.value.value_or(std::nullopt);
}

EditorFlow InvoiceEditorScreen::flow()
{
    QPointer<InvoiceEditorScreen> self(this);
    // The navigation is made when the problems are shown, not when the flow starts, so it follows
    // the layout in use at that time.
    return EditorFlow{this, controller(), m_router.get(), [self] {
                          if (self)
                              self->navigation().showProblems();
                      }};
}

QCoro::Task<> InvoiceEditorScreen::saveDraft()
{
    QPointer<InvoiceEditorScreen> self(this);
    return saveEditorDraft(flow(), [self] {
        if (self)
            showDraftSaved(self, self->m_services);
    });
}

QCoro::Task<> InvoiceEditorScreen::copy() { return copyEditorDraft(flow()); }

void InvoiceEditorScreen::validate() { navigation().validate(); }

// Only writes the setting. The layout changes when the listener on the mode provider calls
// refresh().
void InvoiceEditorScreen::setMode(EditorMode mode)
{
    auto modes = m_services.container().read(m_services.settings.editorModeProvider(EditorKind::invoice).holder());
    detach(modes->set(mode), invoiceEditorScreenLog());
}

void InvoiceEditorScreen::close() { m_router->go(AppRoutes::invoices); }

QCoro::Task<> InvoiceEditorScreen::submit()
{
    // The environment's name is read before the flow starts and passed on as text, so a connection
    // that changes meanwhile does not alter the question. Without a connection the text is empty.
    const auto connection = m_services.container().read(m_services.data.connectionProvider);
    const QString environment = connection.value && *connection.value
                                    ? label((*connection.value)->environment, activeL10n())
                                    : QString();
    return submitEditorDraft(flow(), environment);
}

void InvoiceEditorScreen::resizeEvent(QResizeEvent *event)
{
    ScreenPage::resizeEvent(event);
    const WindowSize::Class size = WindowSize::of(this);
    // Resizing within one window class needs no work here, as the layouts stretch by themselves.
    if (size == m_windowClass)
        return;
    m_windowClass = size;
    const bool compact = size == WindowSize::compact;
    // Only crossing the compact limit needs a new header; a change between two wider classes just
    // refreshes the layout. The header comes first, so that refresh() fills the new one.
    if (compact != m_compact) {
        m_compact = compact;
        buildHeader();
    }
    if (m_scope)
        refresh();
}

void InvoiceEditorScreen::changeEvent(QEvent *event)
{
    ScreenPage::changeEvent(event);
    // The header test skips an event that comes before the constructor has made one.
    if (event->type() == QEvent::LanguageChange && m_header) {
        m_noticeKey.clear();
        buildHeader();
        // Makes a new scope with the strings of the new language and passes it to the layout in
        // use; the other layout gets its own when the mode changes.
        refresh();
    }
}

void registerInvoiceEditorScreens(ScreenRegistry &registry)
{
    // Static, so the lambda below can use it without a capture.
    static constexpr Tx name{u"Invoice editor", u"محرر الفاتورة"};
    registry.add(
        Screen::invoiceEditor, [](const AppLocalizations &l10n) { return name.text(l10n); },
        [](AppServices &services, const Page &page) -> ScreenPage * { return new InvoiceEditorScreen(services, page); });
}

} // namespace ravlo
