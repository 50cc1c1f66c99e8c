#pragma once

#include "domain/entities/settings.h"
#include "domain/receipts/catalog.h"
#include "domain/receipts/issue_receipt.h"
#include "domain/repositories/receipt_draft_repository.h"
#include "domain/repositories/receipt_repository.h"
#include "presentation/app/container/kinds.h"
#include "presentation/app/router/editor_args.h"
#include "presentation/features/receipts/receipt_editor_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class AppServices;

// The state holder of one open receipt editor, keyed by what it opened. Every change of the
// draft goes through edit(), which recalculates and revalidates at once; a saved draft is written
// 800 ms after its last change. Continuations that find the holder disposed publish nothing.
class ReceiptEditorController final : public StateHolder<ReceiptEditorState>
{
    Q_OBJECT

public:
    using DraftUpdate = std::function<ReceiptDraft(ReceiptDraft)>;
    using LineUpdate = std::function<ReceiptLineDraft(ReceiptLineDraft)>;

    static constexpr std::chrono::milliseconds autosaveDelay{800};

    ReceiptEditorController(AppServices &services, ReceiptEditorArgs args);
    ~ReceiptEditorController() override;
    ReceiptEditorController(const ReceiptEditorController &) = delete;
    ReceiptEditorController &operator=(const ReceiptEditorController &) = delete;

    const ReceiptEditorArgs &args() const { return m_args; }
    // The current state once loaded; none while loading or after a failed load.
    const ReceiptEditorState *current() const;

    // Ignored without a state, while issuing and once issued.
    void edit(const DraftUpdate &change, std::optional<QString> touch = std::nullopt);
    void touch(const QString &path);
    void touchAll(const QStringList &paths);
    // Writes the draft now and turns autosave on; a failed write reaches the caller. Never for a
    // correction.
    QCoro::Task<> saveDraft();
    // The new receipt; none when refused or failed (the state says why).
    QCoro::Task<std::optional<LocalReceipt>> issue();
    // After an issue: a fresh, unsaved sale on this device.
    void newSale();

    // The id the copy was added under.
    QString addLine(ReceiptLineDraft line);
    ReceiptLineDraft blankLine() const;
    void removeLine(const QString &lineId);
    void editLine(const QString &lineId, const LineUpdate &change, std::optional<QString> touch = std::nullopt);
    // Replaces the line of the same id, or appends it.
    void saveLine(const ReceiptLineDraft &line, const QStringList &paths = {});
    // The state as if saveLine(line) had run; nothing is published or saved.
    std::optional<ReceiptEditorState> preview(const ReceiptLineDraft &line) const;
    void setReturnQuantity(const QString &lineId, std::optional<Decimal> quantity);
    ReceiptLineDraft returnedAt(const ReceiptLineDraft &line, const std::optional<Decimal> &quantity) const;

    // The till's operations: a whole-number step that never takes a line below 1, a product
    // tapped again raising its line, and the newest line of a product and variant.
    void stepQuantity(const QString &lineId, int step);
    QString addProduct(const Product &product, const QString &language,
                       const std::optional<ProductVariant> &variant = std::nullopt);
    std::optional<ReceiptLineDraft> lineOf(const Product &product,
                                           const std::optional<ProductVariant> &variant = std::nullopt) const;

    // This device's profile changed (not listened to in a correction).
    void posChanged(const std::optional<PosProfile> &profile);

    // The disposal hook: a change not yet written is stored; nothing waits for it.
    void dispose();

Q_SIGNALS:
    // An autosave failed; the change stays pending and is written by the next edit or on closing.
    void autosaveFailed(std::shared_ptr<const Failure> failure);

protected:
    QCoro::Task<ReceiptEditorState> load() override;

private:
    static bool alive(const QPointer<StateHolderSignals> &self)
    {
        return self && !static_cast<const ReceiptEditorController *>(self.data())->m_disposed;
    }
    void publish(ReceiptEditorState state) { setValue(std::move(state)); }
    ReceiptEditorState recompute(ReceiptEditorState state) const;
    ReceiptDraft blank(const std::optional<PosProfile> &profile, std::optional<ReceiptType> type) const;
    void apply(const DraftUpdate &change, const QStringList &touches);
    void scheduleSave();
    QCoro::Task<> autosave();
    QCoro::Task<ReceiptEditorState> startState(QPointer<StateHolderSignals> self);
    QCoro::Task<ReceiptEditorState> startReturn(QPointer<StateHolderSignals> self, LocalReceipt sale,
                                                std::optional<ReceiptDraft> saved);
    static QCoro::Task<> persist(std::shared_ptr<ReceiptDraftRepository> drafts, ReceiptDraft draft, QString total);

    AppServices &m_services;
    ReceiptEditorArgs m_args;
    std::shared_ptr<ReceiptDraftRepository> m_drafts;
    std::shared_ptr<ReceiptRepository> m_receipts;
    std::shared_ptr<IssueReceiptUseCase> m_issuer;
    AppSettings m_settings;
    std::optional<PosProfile> m_thisPos;
    QHash<QString, ReceiptLineDraft> m_saleLines;
    QTimer m_saveTimer;
    // The state the autosave writes: kept until a write of it succeeds.
    std::optional<ReceiptEditorState> m_pendingSave;
    bool m_disposed = false;
};

} // namespace ravlo
