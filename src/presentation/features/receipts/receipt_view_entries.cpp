/*
 * Builds the asynchronous entries behind the receipt details and print screens. Each entry's
 * builder watches its dependencies first and passes their current values to a task, so a change in
 * a watched value starts a new task. The PDF entry goes through the PDF builder; the stored
 * receipt is sought in the in-memory list before the repository; the authority's details come from
 * the repository alone. Both UUID lookups pass through the same normalisation, and an exception
 * thrown in a task becomes that entry's failure.
 */
#include "presentation/features/receipts/receipt_view_entries.h"

#include "core/errors/failure.h"
#include "domain/receipts/receipt_hash.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/entry_support.h"
#include "presentation/app/services/root_entries.h"
#include "presentation/features/receipts/receipt_entries.h"

namespace ravlo {

namespace {

// Parameters are taken by value because the coroutine can outlive its caller: the copies live in
// its frame, and the shared pointer keeps the code tables alive during the build.
QCoro::Task<QByteArray> pdfOf(QString json, ReceiptPaper paper, AppLanguage language, EtaEnvironment environment,
                              std::shared_ptr<const CodeTables> tables)
{
    // Reading the JSON fails inside the task, so that the entry shows the failure.
    ReceiptPdfInput input = receiptPdfInput(json, language, environment, *tables);
    auto building = buildReceiptPdf(std::move(input), paper);
    co_return co_await building;
}

QCoro::Task<std::optional<LocalReceipt>> findStored(std::shared_ptr<ReceiptRepository> repository, QString uuid)
{
    auto finding = repository->find(uuid);
    co_return co_await finding;
}

// As a coroutine it carries the throw in its task instead of raising it in the entry's builder.
QCoro::Task<EtaReceiptDetails> detailsOf(std::shared_ptr<ReceiptRepository> repository, QString uuid)
{
    const auto id = lookupUuid(uuid);
    if (!id)
        throw NotFoundFailure(QStringLiteral("Not a receipt UUID"));
    auto fetching = repository->details(*id);
    co_return co_await fetching;
}

// Wraps a receipt already at hand in a task, so both ways through storedReceipt return the same
// type.
QCoro::Task<std::optional<LocalReceipt>> ready(std::optional<LocalReceipt> receipt)
{
    co_return receipt;
}

// The receipt from the list of the newest when it is there, else from the repository (older ones,
// or a list not read yet).
template<typename List>
QCoro::Task<std::optional<LocalReceipt>> storedReceipt(const List &list, std::shared_ptr<ReceiptRepository> repository,
                                                       const QString &uuid)
{
    // This function is no coroutine: the list and the UUID are references, used only before it
    // returns. What the returned task needs is copied into it.
    const auto id = lookupUuid(uuid);
    if (!id)
        return ready(std::nullopt);
    for (const LocalReceipt &r : listOf(list)) {
        if (r.uuid == *id)
            return ready(r);
    }
    return findStored(std::move(repository), *id);
}

} // namespace

std::optional<QString> lookupUuid(const QString &uuid)
{
    // Normalised before the check, because the list is compared with exact equality: " AB…" and
    // "ab…" must find the same row.
    const QString id = uuid.trimmed().toLower();
    if (!ReceiptHash::looksLikeUuid(id))
        return std::nullopt;
    return id;
}

ReceiptViewEntries::ReceiptViewEntries(RootEntries &root, DataEntries &data, ReceiptEntries &receipts)
    : receiptPdfProvider([&root, &data, &receipts](const ReceiptPdfKey &key) {
          return futureEntry<QByteArray>(
              QStringLiteral("receiptPdfProvider"),
              [&root, &data, &receipts, key](BuildScope<AsyncValue<QByteArray>> &s) {
                  return pdfOf(key.json, key.paper, s.watch(data.appLanguageProvider), s.watch(receipts.receiptEnvironmentProvider),
                               s.watch(root.codeTablesProvider));
              },
              EntryOptions{.autoDispose = true});
      }),
      storedReceiptProvider([&receipts](const QString &uuid) {
          return futureEntry<std::optional<LocalReceipt>>(
              QStringLiteral("storedReceiptProvider"),
              [&receipts, uuid](BuildScope<AsyncValue<std::optional<LocalReceipt>>> &s) {
                  return storedReceipt(s.watch(receipts.localReceiptsProvider),
                                       s.watch(receipts.receiptRepositoryProvider), uuid);
              },
              EntryOptions{.autoDispose = true});
      }),
      etaReceiptDetailsProvider([&receipts](const QString &uuid) {
          return futureEntry<EtaReceiptDetails>(
              QStringLiteral("etaReceiptDetailsProvider"),
              [&receipts, uuid](BuildScope<AsyncValue<EtaReceiptDetails>> &s) {
                  return detailsOf(s.watch(receipts.receiptRepositoryProvider), uuid);
              },
              EntryOptions{.autoDispose = true});
      })
{
}

} // namespace ravlo
