/*
 * Loads and refreshes one document's details, sends the requests made on it, works out its menu
 * and file names, and keeps fetched PDFs within a byte bound. The controller's four requests all
 * run through then(), which refreshes the details and invalidates the documents list. PdfKeeper
 * stores no bytes itself: it holds subscriptions to the PDF entries and a usage list that decides
 * which subscription is dropped first. DocumentDetailEntries ties both to the container, so a
 * changed client or repository replaces them. As that can happen during a wait, their state is
 * written only after a check that they are still in use.
 */
#include "presentation/features/documents/document_detail_controller.h"

#include "core/errors/failure.h"
#include "data/backup/worker_task.h"
#include "presentation/app/container/await_value.h"
#include "presentation/app/services/app_services.h"

#include <QSet>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

// ---- controller

DocumentDetailController::DocumentDetailController(AppServices &services, QString uuid)
    : m_services(services), m_uuid(std::move(uuid))
{
}

QCoro::Task<DocumentDetails> DocumentDetailController::load()
{
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    auto fetching = repository->details(m_uuid);
    co_return co_await fetching;
}

QCoro::Task<> DocumentDetailController::refresh()
{
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    // Taken before the wait, while the controller surely exists. Afterwards this pointer must be
    // asked before any member is touched, since the controller may have been destroyed meanwhile.
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<AsyncValue<DocumentDetails>> outcome;
    try {
        auto fetching = repository->details(m_uuid, DocumentDetailsOptions{.refresh = true});
        DocumentDetails details = co_await fetching;
        outcome = AsyncValue<DocumentDetails>::data(std::move(details));
    } catch (...) {
        // The error becomes state instead of leaving the coroutine, so a failed fetch does not
        // throw to the caller, and then() still goes on to invalidate the list.
        outcome = AsyncValue<DocumentDetails>::failed(std::current_exception(), std::nullopt);
    }
    if (alive.expired())
        co_return;
    // The state is read now, not before the wait, so the details kept are those shown at this
    // moment.
    if (outcome->hasError())
        outcome->value = state().value; // the earlier details stay beside the error
    setState(std::move(*outcome));
}

// Runs one request and brings the views up to date. If the request throws, the exception passes
// straight to the caller and neither the refresh nor the invalidation happens.
QCoro::Task<> DocumentDetailController::then(std::function<QCoro::Task<>()> request)
{
    const std::weak_ptr<bool> alive = m_alive;
    // A local reference, because the code below must reach the container even when the controller
    // is gone.
    AppServices &services = m_services;
    auto sending = request();
    co_await sending;
    // The request went through although its pane has closed: there are no details left to refresh,
    // but the list still has to reload.
    if (alive.expired()) {
        services.container().invalidate(services.documents.documentsProvider);
        co_return;
    }
    auto refreshing = refresh();
    co_await refreshing;
    // Uses the local again, since the controller may also have ended during the refresh.
    services.container().invalidate(services.documents.documentsProvider);
}

QCoro::Task<> DocumentDetailController::cancel(QString reason)
{
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    // The closure owns the repository pointer, the id and the reason, so the request does not
    // depend on the controller's members while it runs.
    auto running = then([repository, uuid = m_uuid, reason]() { return repository->cancel(uuid, reason); });
    co_await running;
}

QCoro::Task<> DocumentDetailController::reject(QString reason)
{
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    auto running = then([repository, uuid = m_uuid, reason]() { return repository->reject(uuid, reason); });
    co_await running;
}

QCoro::Task<> DocumentDetailController::declineCancellation()
{
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    auto running = then([repository, uuid = m_uuid]() { return repository->declineCancellation(uuid); });
    co_await running;
}

QCoro::Task<> DocumentDetailController::declineRejection()
{
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    auto running = then([repository, uuid = m_uuid]() { return repository->declineRejection(uuid); });
    co_await running;
}

// ---- menu

QStringList documentMenuActions(const DocumentDetails &details, const std::optional<QString> &ownRin, bool compact)
{
    const DocumentSummary &s = details.summary;
    const std::optional<DocumentDirection> direction = s.directionFor(ownRin.value_or(QString()));
    // Both tests are negative on purpose: with no known direction both are true. A valid document
    // without request dates then offers "cancel" as well as "reject".
    const bool notReceived = direction != DocumentDirection::received;
    const bool notSent = direction != DocumentDirection::sent;
    const bool valid = s.status == DocumentStatus::valid;
    const std::optional<DocumentTypeCode> type = s.documentType();
    const bool invoiceType = type == DocumentTypeCode::invoice || type == DocumentTypeCode::exportInvoice;
    QStringList out;
    if (compact)
        out << u"print"_s << u"share"_s;
    if (notReceived && valid && invoiceType)
        out << u"credit"_s << u"debit"_s;
    // Copying needs only the content, so a document that is not valid can be copied too.
    if (notReceived && details.content)
        out << u"copy"_s;
    if (notReceived && valid && !s.cancelRequestDate)
        out << u"cancel"_s;
    if (notSent && valid && !s.rejectRequestDate)
        out << u"reject"_s;
    // The receiving side answers a cancellation request, the issuing side a rejection request
    // below. Each answer is offered only while the request date is set and the decline date is
    // not.
    if (notSent && valid && s.cancelRequestDate && !s.declineCancelRequestDate)
        out << u"declineCancel"_s;
    if (notReceived && valid && s.rejectRequestDate && !s.declineRejectRequestDate)
        out << u"declineReject"_s;
    if (s.publicUrl && !s.publicUrl->isEmpty())
        out << u"link"_s;
    out << u"refresh"_s;
    return out;
}

// ---- PDF names

QStringList documentPdfNames(const QList<DocumentSummary> &documents)
{
    QStringList names;
    QSet<QString> taken;
    for (const DocumentSummary &d : documents) {
        QString base = d.internalId && !d.internalId->isEmpty() ? *d.internalId : d.uuid;
        // Works on UTF-16 units, so a character outside the basic plane becomes two underscores.
        // "INV/7" becomes "INV_7".
        for (QChar &ch : base) {
            const char16_t u = ch.unicode();
            const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                              u == u'.' || u == u'_' || u == u'-';
            if (!keep)
                ch = u'_';
        }
        QString name = base + u".pdf"_s;
        // Tests the finished name, after the replacement, so ids that differ only in replaced
        // characters are told apart too. "A/1", "A_1" and "A_1-2" give "A_1.pdf", "A_1-2.pdf" and
        // "A_1-2-2.pdf".
        for (int n = 2; taken.contains(name); ++n)
            name = base + u"-"_s + QString::number(n) + u".pdf"_s;
        taken.insert(name);
        names << name;
    }
    return names;
}

// ---- keeper

PdfKeeper::PdfKeeper(AppServices &services, qint64 bound) : m_services(services), m_bound(bound) {}

PdfKeeper::~PdfKeeper() = default;

QCoro::Task<QByteArray> PdfKeeper::bytes(QString uuid)
{
    AppServices &services = m_services;
    Container &c = services.container();
    const auto &entry = services.documentDetails.pdfBytesProvider(uuid);
    // A failure is not kept: the next save asks the authority again.
    if (c.contains(entry)) {
        const AsyncValue<QByteArray> now = c.read(entry);
        if (!now.isLoading() && now.hasError())
            c.invalidate(entry);
    }
    // The listener does nothing; its subscription is what keeps the auto-disposed entry alive. It
    // is taken before the wait so that the entry survives the fetch, and a second call for the
    // same id reuses it.
    if (!m_holds.contains(uuid))
        m_holds.emplace(uuid, c.listen<AsyncValue<QByteArray>>(entry, [](const AsyncValue<QByteArray> &) {}));
    // Callers take the keeper from its entry: while this runs it must not go.
    const std::shared_ptr<PdfKeeper> self = c.read(services.documentDetails.pdfKeeperProvider);
    std::optional<QByteArray> result;
    std::exception_ptr failure;
    try {
        auto awaiting = awaitValue(c, entry);
        result = co_await awaiting;
    } catch (...) {
        failure = std::current_exception();
    }
    // The keeper may have been replaced meanwhile (a new connection); then this one holds nothing.
    if (!m_retired) {
        // Dropping the hold lets the failed entry go, and leaving the usage list with it keeps
        // both containers in step.
        if (failure) {
            m_holds.erase(uuid);
            m_order.remove_if([&uuid](const auto &e) { return e.first == uuid; });
        } else {
            use(uuid, result->size());
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return QByteArray(*result);
}

void PdfKeeper::use(const QString &uuid, qint64 size)
{
    // Removing the old place first means a document used again moves to the front and its size is
    // counted once.
    m_order.remove_if([&uuid](const auto &e) { return e.first == uuid; });
    m_order.emplace_front(uuid, size);
    trim();
}

void PdfKeeper::trim()
{
    qint64 total = keptBytes();
    // The one just used stays even when it alone is over the bound.
    while (total > m_bound && m_order.size() > 1) {
        const auto &last = m_order.back();
        total -= last.second;
        // The hold goes before the list element, because the id is read through a reference into
        // that element.
        m_holds.erase(last.first);
        m_order.pop_back();
    }
}

void PdfKeeper::setBound(qint64 bound)
{
    m_bound = bound;
    trim();
}

qint64 PdfKeeper::keptBytes() const
{
    qint64 total = 0;
    for (const auto &e : m_order)
        total += e.second;
    return total;
}

QStringList PdfKeeper::keptUuids() const
{
    QStringList out;
    for (const auto &e : m_order)
        out << e.first;
    return out;
}

void PdfKeeper::retire()
{
    // A fetch still waiting in bytes() sees this flag when it resumes: it returns its result but
    // records nothing here.
    m_retired = true;
    clear();
}

void PdfKeeper::clear()
{
    m_order.clear();
    m_holds.clear();
}

// ---- entries

namespace {

// Without the widget side nothing leaves the program.
class NoPdfOutput final : public PdfOutput
{
public:
    QCoro::Task<int> keep(QList<FetchedPdf>) override { co_return 0; }
    QCoro::Task<> print(QByteArray, QString) override { co_return; }
    QCoro::Task<QByteArray> merge(QList<QByteArray> pdfs) override
    {
        // The list is moved into the closure, so the job owns the bytes it joins.
        auto merging = runOnWorker([pdfs = std::move(pdfs)] { return mergePdfs(pdfs); });
        co_return co_await merging;
    }
};

// Both parameters are taken by value because a coroutine's frame copies those, while references
// could dangle once the builder that called it has returned.
QCoro::Task<QByteArray> fetchPrintout(std::shared_ptr<DocumentRepository> repository, QString uuid)
{
    auto fetching = repository->printout(uuid);
    co_return co_await fetching;
}

} // namespace

DocumentDetailEntries::DocumentDetailEntries(AppServices &services)
    : documentDetailProvider([&services](const QString &uuid) {
          return StateEntry<DocumentDetailController>(
              QStringLiteral("documentDetailProvider"),
              [&services, uuid](auto &s) {
                  // The result is not used: watching only makes a change of client rebuild the
                  // controller.
                  s.watch(services.data.etaApiClientProvider);
                  return std::make_shared<DocumentDetailController>(services, uuid);
              },
              EntryOptions{.autoDispose = true});
      }),
      pdfBytesProvider([&services](const QString &uuid) {
          return futureEntry<QByteArray>(
              QStringLiteral("pdfBytesProvider"),
              [app = &services, uuid](BuildScope<AsyncValue<QByteArray>> &s) {
                  // Not a coroutine: the fetch holds its repository and id by value.
                  return fetchPrintout(s.watch(app->repositories.documentRepositoryProvider), uuid);
              },
              EntryOptions{.autoDispose = true});
      }),
      pdfKeeperProvider(QStringLiteral("pdfKeeperProvider"),
                        [&services](auto &s) {
                            s.watch(services.repositories.documentRepositoryProvider);
                            auto keeper = std::make_shared<PdfKeeper>(services);
                            // A strong pointer in the callback would keep the keeper alive for as
                            // long as the callback exists.
                            std::weak_ptr<PdfKeeper> weak = keeper;
                            s.onDispose([weak] {
                                if (auto k = weak.lock())
                                    k->retire();
                            });
                            return keeper;
                        }),
      pdfOutputProvider(QStringLiteral("pdfOutputProvider"),
                        [](auto &) -> std::shared_ptr<PdfOutput> { return std::make_shared<NoPdfOutput>(); })
{
}

} // namespace ravlo
