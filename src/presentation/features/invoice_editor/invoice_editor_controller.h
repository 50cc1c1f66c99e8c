#pragma once

#include "domain/entities/settings.h"
#include "domain/repositories/draft_repository.h"
#include "domain/services/invoice_validator.h"
#include "presentation/app/container/kinds.h"
#include "presentation/app/router/editor_args.h"
#include "presentation/features/invoice_editor/editor_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ravlo {

class AppServices;

// The state holder of one open invoice editor, keyed by what it opened. Every change of the draft
// goes through edit(), which recalculates and revalidates at once and writes 800 ms after the last
// change; submit() hands the draft to the submit use case. Continuations that find the holder
// disposed publish nothing.
class InvoiceEditorController final : public StateHolder<EditorState>
{
public:
    using DraftUpdate = std::function<InvoiceDraft(InvoiceDraft)>;
    using LineUpdate = std::function<LineDraft(LineDraft)>;
    using TaxUpdate = std::function<TaxDraft(TaxDraft)>;

    static constexpr std::chrono::milliseconds autosaveDelay{800};
    // A failed write is tried again after this, then after twice as long each time, up to
    // longestSaveRetry, until it succeeds: a data file held by another program frees up.
    static constexpr std::chrono::milliseconds saveRetryDelay{2000};
    static constexpr std::chrono::milliseconds longestSaveRetry{30000};
    // How often a change of a closed editor is tried again while the data file is in use.
    static constexpr int closedSaveAttempts = 20;

    InvoiceEditorController(AppServices &services, EditorArgs args);
    ~InvoiceEditorController() override;
    InvoiceEditorController(const InvoiceEditorController &) = delete;
    InvoiceEditorController &operator=(const InvoiceEditorController &) = delete;

    const EditorArgs &args() const { return m_args; }
    // The current state once loaded; none while loading or after a failed load.
    const EditorState *current() const;

    // Ignored while loading, read-only or submitting. An update giving an equal draft only
    // records the touch path.
    void edit(const DraftUpdate &update, std::optional<QString> touchPath = std::nullopt);
    void touch(const QString &path);
    void touchAll(const QStringList &paths);
    // Writes the draft now (also a clean one); nothing while read-only.
    QCoro::Task<> save();
    // Saves when a change waits, a write runs or the last write failed.
    QCoro::Task<> flush();
    void setDocumentType(DocumentTypeCode type);
    QCoro::Task<> regenerateInternalId();

    // The new line's id, returned even when the edit was ignored.
    QString addLine();
    void editLine(const QString &lineId, const LineUpdate &update, std::optional<QString> touchPath = std::nullopt);
    void removeLine(const QString &lineId);
    // The copy's id.
    QString duplicateLine(const QString &lineId);
    void addTax(const QString &lineId);
    void editTax(const QString &lineId, qsizetype index, const TaxUpdate &update, std::optional<QString> touchPath);
    void removeTax(const QString &lineId, qsizetype index);

    // The stored status of the draft being edited; none while it is not stored (or not loaded).
    QCoro::Task<std::optional<DraftStatus>> storedStatus();

    // Shows every issue and answers whether no error remains.
    bool validateAll();
    // The outcome of a completed submission; none when nothing was sent or sending failed (the
    // reason is then in the state).
    QCoro::Task<std::optional<SubmitDraftOutcome>> submit();

    // The disposal hook: a change not yet written (pending, or after a failed write) is stored.
    void dispose();

protected:
    QCoro::Task<EditorState> load() override;

private:
    struct Hints
    {
        SchemaHints hints;
        std::optional<QString> label;
    };

    // Static: a continuation must not call a member of a controller that may be gone.
    static bool alive(const QPointer<StateHolderSignals> &self)
    {
        return self && !static_cast<const InvoiceEditorController *>(self.data())->m_disposed;
    }
    void publish(EditorState state) { setValue(std::move(state)); }
    EditorState recompute(EditorState state) const;
    ValidationContext context(const SchemaHints &hints) const;
    void scheduleSave();
    QCoro::Task<Hints> hintsFor(InvoiceDraft draft);
    QCoro::Task<> applyHints(InvoiceDraft draft);
    QCoro::Task<> refreshSchema(InvoiceDraft draft);
    QCoro::Task<QString> suggestInternalId(DocumentTypeCode type);
    // Numbers each write of a draft as it is handed to the store, over every editor of the
    // process (a draft closed and opened again has a new controller); UI thread only.
    static std::uint64_t handOverWrite(const QString &draftId);
    // A newer write of the draft has been handed over since.
    static bool superseded(const QString &draftId, std::uint64_t writeNumber);
    // Writes the draft and its total, trying again while the data file is in use by another
    // program, unless a newer write of the draft is handed over meanwhile; false (logged) once it
    // gives up. Keeps what it uses, so it outlives the controller.
    static QCoro::Task<bool> persist(std::shared_ptr<DraftRepository> drafts, QString environmentKey,
                                     InvoiceDraft draft, QString total, std::uint64_t writeNumber);
    static std::chrono::milliseconds retryDelay(int failures);
    void persistDetached(const EditorState &state) const;

    AppServices &m_services;
    EditorArgs m_args;
    std::shared_ptr<DraftRepository> m_drafts;
    QString m_env;
    AppSettings m_settings;
    QTimer m_saveTimer;
    int m_failedSaves = 0; // writes failed in a row
    bool m_disposed = false;
};

} // namespace ravlo
