/*
 * Loads the documents list page by page and decides which answers may still reach the screen.
 * load() fills a new controller from the remembered query and search; the search timer and
 * refresh() both go through apply(), which replaces the rows, while loadMore() appends to them.
 * Requests get their search text through withSearch(), so the state keeps the plain query and the
 * typed text apart. apply() raises m_generation and loadMore() only reads it, so a new query also
 * invalidates a further page still under way.
 */
#include "presentation/features/documents/documents_controller.h"

#include "core/logging/logger.h"
#include "presentation/app/container/failure_pointer.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &documentsControllerLog()
{
    return Logger::get(u"Documents");
}

} // namespace

bool DocumentsState::hasMore() const
{
    // Rows marked offline offer no further page, whatever token came with them.
    if (offline)
        return false;
    // The end of the results can show in three ways: no token, an empty one, or the end marker.
    return continuationToken && !continuationToken->isEmpty() && *continuationToken != u"EndofResultSet"_s;
}

DocumentsController::DocumentsController(AppServices &services, std::shared_ptr<DocumentsMemory> memory)
    : m_services(services), m_memory(std::move(memory))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
}

DocumentQuery DocumentsController::defaultQuery() const
{
    return DocumentQuery::lastDays(*m_services.container().read(m_services.root.clockProvider));
}

// The length and characters of the trimmed text pick one field: 26 letters or digits set the UUID
// in upper case, 9 or 14 digits the counterparty, the rest the internal ID. So "123456789" looks
// for a counterparty and "12345" for an internal ID. Blank text leaves the query unchanged.
DocumentQuery DocumentsController::withSearch(DocumentQuery query, const QString &text)
{
    static const QRegularExpression uuid(u"^[A-Za-z0-9]{26}$"_s);
    static const QRegularExpression party(u"^[0-9]{9}$|^[0-9]{14}$"_s);
    const QString t = text.trimmed();
    if (t.isEmpty())
        return query;
    if (uuid.match(t).hasMatch())
        return query.copyWith({.uuid = std::optional<QString>(t.toUpper())});
    if (party.match(t).hasMatch())
        return query.copyWith({.counterpartyId = std::optional<QString>(t)});
    return query.copyWith({.internalId = std::optional<QString>(t)});
}

QCoro::Task<DocumentsState> DocumentsController::load()
{
    const DocumentQuery query = m_memory->lastQuery.value_or(defaultQuery());
    auto loading = loadFirst(query, m_memory->search);
    co_return co_await loading;
}

// Takes its arguments by value because the coroutine still needs them after the search resumes it.
// The state keeps the query without the search text, so a later search starts from the plain
// filters.
QCoro::Task<DocumentsState> DocumentsController::loadFirst(DocumentQuery query, QString search)
{
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    auto searching = repository->search(withSearch(query, search));
    const DocumentPage page = co_await searching;
    DocumentsState state;
    state.query = query;
    state.search = search;
    state.items = page.documents;
    state.continuationToken = page.continuationToken;
    state.offline = page.offline;
    co_return state;
}

QCoro::Task<> DocumentsController::apply(DocumentQuery query, std::optional<QString> search)
{
    const Clock &clock = *m_services.container().read(m_services.root.clockProvider);
    query = query.refreshed(clock);
    // A search still waiting in the timer would otherwise fire later and replace this query.
    m_debounce.stop();
    m_memory->lastQuery = query;
    // Without a search argument, as from refresh(), the text of the shown state stays in force.
    const QString text = search ? *search : (state().value ? state().value->search : QString());
    m_memory->search = text;
    const quint64 generation = ++m_generation;
    // The old rows stay in the pending state, so the list has something to show while it loads.
    setState(AsyncValue<DocumentsState>::pending(state().value));
    QPointer<StateHolderSignals> self(this);
    std::optional<DocumentsState> result;
    std::exception_ptr error;
    try {
        auto loading = loadFirst(query, text);
        result = co_await loading;
    } catch (...) {
        error = std::current_exception();
    }
    // A load overtaken by a later one publishes nothing.
    if (!self || generation != m_generation)
        co_return;
    if (result) {
        setValue(std::move(*result));
        co_return;
    }
    // A further page that was under way was dropped with its query: the rows kept can load it again.
    std::optional<DocumentsState> kept = state().value;
    if (kept)
        kept->loadingMore = false;
    setState(AsyncValue<DocumentsState>::failed(error, std::move(kept)));
}

void DocumentsController::setSearch(const QString &text)
{
    m_debounce.stop();
    // Remembered before the timer fires, so a controller rebuilt within the delay loads with this
    // text.
    m_memory->search = text;
    // Drops the handler of the previous text. Without this, typing "a", "ab", "abc" would leave
    // three handlers and one timeout would apply all three.
    m_debounce.disconnect();
    QObject::connect(&m_debounce, &QTimer::timeout, this, [this, text] {
        const DocumentQuery query = state().value ? state().value->query : defaultQuery();
        detach(apply(query, text), documentsControllerLog());
    });
    m_debounce.start();
}

QCoro::Task<> DocumentsController::refresh()
{
    const DocumentQuery query = state().value ? state().value->query : defaultQuery();
    auto applying = apply(query);
    co_await applying;
}

QCoro::Task<> DocumentsController::loadMore()
{
    // While a first page loads, the rows shown and their token are those of the query it replaces.
    if (state().isLoading() || !state().value || state().value->loadingMore || !state().value->hasMore())
        co_return;
    // Only read, not raised: a further page belongs to the current query and must not outdate it.
    const quint64 generation = m_generation;
    DocumentsState value = *state().value;
    value.loadingMore = true;
    value.loadMoreError.reset();
    setValue(value);
    QPointer<StateHolderSignals> self(this);
    auto repository = m_services.container().read(m_services.repositories.documentRepositoryProvider);
    std::optional<DocumentPage> page;
    std::shared_ptr<const Failure> failure;
    try {
        auto searching = repository->search(withSearch(value.query, value.search),
                                            DocumentSearchOptions{.continuationToken = value.continuationToken});
        page = co_await searching;
    } catch (const Failure &) {
        failure = sharedFailure(std::current_exception());
    } catch (const std::exception &e) {
        // Kept as a failure of its own, so the list offers to try again.
        documentsControllerLog().severe(u"Loading more documents failed"_s, e);
        failure = std::make_shared<const UnexpectedFailure>(QString::fromUtf8(e.what()));
    }
    // A page of a query no longer shown never mixes with the rows of another.
    if (!self || generation != m_generation || !state().value)
        co_return;
    // Starts from the state as it is now, not from the copy taken before the wait.
    DocumentsState now = *state().value;
    now.loadingMore = false;
    if (failure) {
        // Rows and token stay as they were, so a retry asks for the same page.
        now.loadMoreError = failure;
    } else {
        // With rows A and B shown, a page of B and C adds only C.
        QSet<QString> known;
        for (const DocumentSummary &d : now.items)
            known.insert(d.uuid);
        for (const DocumentSummary &d : page->documents) {
            if (!known.contains(d.uuid))
                now.items.append(d);
        }
        now.continuationToken = page->continuationToken;
    }
    setValue(std::move(now));
}

DocumentEntries::DocumentEntries(AppServices &services)
    : documentsProvider(QStringLiteral("documentsProvider"),
                        [this, &services](auto &s) {
                            // Watching the client makes the entry rebuild when it changes;
                            // m_memory sits outside the controller, so the new one starts with the
                            // same query and search.
                            s.watch(services.data.etaApiClientProvider);
                            return std::make_shared<DocumentsController>(services, m_memory);
                        })
{
}

} // namespace ravlo
