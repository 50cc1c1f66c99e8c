// The document list while the authority cannot be reached: a first page of 200 cached summaries,
// read and decoded by the repository's offline search. 50,000 documents of one environment (and
// 200,000 in a second run of each case) and 5,000 of another fill the cache, in the form the
// repository writes. Goal at 50,000: every filter under 20 ms a page, the common ones under 10 ms.
// The setup refuses to measure a statement whose query plan skips the index on cached documents
// (env, date_time_received).
#include "data/local/database/app_database.h"
#include "data/local/local_codecs.h"
#include "data/repositories/document_repository_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <map>

#include "support/run_task.h"
#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDocuments = 50'000;
constexpr int kManyDocuments = 200'000;
constexpr int kOtherDocuments = 5'000;
constexpr int kReceivers = 100;
const QString kEnv = u"production"_s;
const QString kOtherEnv = u"preprod"_s;
const DateTime kNow = DateTime::utc(2024, 6, 30, 12, 0, 0);

using ravlo::test::runTask;

QString uuidOf(const QString &env, int i)
{
    return QString(env.left(3).toUpper() + QString::number(i, 36).toUpper()).rightJustified(26, u'X');
}

// One summary as the authority lists it; one document a quarter of an hour, the newest last.
DocumentSummary summaryOf(const QString &env, int i, int count)
{
    DocumentSummary s;
    s.uuid = uuidOf(env, i);
    s.submissionUUID = u"SUB"_s + QString::number(i / 10).rightJustified(23, u'0');
    s.longId = s.uuid + QString::number(i).rightJustified(20, u'7');
    s.internalId = u"INV-2024-"_s + QString::number(i).rightJustified(6, u'0');
    s.typeName = i % 10 == 0 ? u"c"_s : u"i"_s;
    s.typeVersionName = u"1.0"_s;
    s.issuerId = u"100200300"_s;
    s.issuerName = u"شركة المثال للتجارة والتوريدات"_s;
    s.issuerType = PartyType::business;
    s.receiverId = QString::number(200300400 + i % kReceivers);
    s.receiverName = u"العميل رقم "_s + QString::number(i % kReceivers);
    s.receiverType = PartyType::business;
    s.dateTimeReceived = kNow.addSecs(-std::int64_t(count - i) * 900);
    s.dateTimeIssued = s.dateTimeReceived->addSecs(-3600);
    s.totalSales = Decimal::fromUnscaled(1'000'000 + 37 * i, 5);
    s.totalDiscount = Decimal::fromUnscaled(i % 7, 0);
    s.netAmount = *s.totalSales;
    s.total = Decimal::fromUnscaled(1'140'000 + 42 * i, 5);
    s.status = i % 50 == 0 ? DocumentStatus::invalid : DocumentStatus::valid;
    s.createdByUserId = u"user@example.com"_s;
    return s;
}

// The same row that the repository's search caches.
void insertSummaries(SqlSession &session, const QString &env, int count, const QString &now)
{
    const QString insert =
        u"INSERT INTO cached_documents (env, uuid, internal_id, status, type_name, issuer_id, issuer_name, "
        "receiver_id, receiver_name, date_time_issued, date_time_received, summary_json, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;
    for (int i = 0; i < count; ++i) {
        const DocumentSummary s = summaryOf(env, i, count);
        session.execute(insert, {env, s.uuid, s.internalId, valueName(s.status), s.typeName, s.issuerId, s.issuerName,
                                 s.receiverId, s.receiverName, *s.dateTimeIssued, *s.dateTimeReceived,
                                 LocalCodecs::summaryToJson(s), now});
    }
}

// A version-10 file with the cache filled, made once per run and size.
QString cacheFile(int documents)
{
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    if (const auto made = files.find(documents); made != files.end())
        return made->second;
    const QString file = QDir(dir.path()).filePath(u"ravlo-"_s + QString::number(documents) + u".sqlite"_s);
    AppDatabase db(file);
    runTask(db.transaction([documents](SqlSession &s) {
        const QString now = dateTimeToSql(kNow);
        insertSummaries(s, kEnv, documents, now);
        insertSummaries(s, kOtherEnv, kOtherDocuments, now);
        return 0;
    }));
    runTask(db.execute(u"ANALYZE"_s));
    return files[documents] = file;
}

DocumentQuery lastYear(DocumentQueryChange change = {})
{
    return DocumentQuery::lastDays(kNow, 365).copyWith(change);
}

// Fails the run unless SQLite walks the index on (env, date_time_received) for this query.
bool usesReceivedIndex(benchmark::State &state, AppDatabase &db, const DocumentQuery &query)
{
    const auto statement = DocumentRepositoryImpl::cachedMatchesStatement(kEnv, query);
    const QList<QString> plan = runTask(db.select(u"EXPLAIN QUERY PLAN "_s + statement.sql, statement.args,
                                                  [](const SqlRow &r) { return r.text("detail"); }));
    const QString text = QStringList(plan.begin(), plan.end()).join(u"; "_s);
    if (!text.contains(u"idx_docs_env_received"_s) || text.contains(u"TEMP B-TREE"_s)) {
        state.SkipWithError(("the offline search does not use idx_docs_env_received: " + text.toStdString()).c_str());
        return false;
    }
    return true;
}

void runOfflinePage(benchmark::State &state, const DocumentQuery &query, qsizetype expectedRows)
{
    AppDatabase db(cacheFile(int(state.range(0))));
    if (!usesReceivedIndex(state, db, query))
        return;
    DocumentRepositoryImpl repo(db, nullptr, kEnv);
    const qsizetype rows = runTask(repo.cachedMatches(query)).size();
    if (rows != expectedRows) {
        state.SkipWithError(("expected " + std::to_string(expectedRows) + " rows, got " + std::to_string(rows)).c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(repo.cachedMatches(query)));
    state.counters["rows"] = double(rows);
}

void NewestFirstPage(benchmark::State &state)
{
    runOfflinePage(state, lastYear(), DocumentRepositoryImpl::kOfflineLimit);
}
BENCHMARK(NewestFirstPage)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

// An internal-id text that every document contains.
void TextSearchCommonPage(benchmark::State &state)
{
    runOfflinePage(state, lastYear({.internalId = std::optional<QString>(u"INV-2024-"_s)}),
                   DocumentRepositoryImpl::kOfflineLimit);
}
BENCHMARK(TextSearchCommonPage)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

// A text held by one document in five hundred: the walk reads the whole environment's window.
void TextSearchRare(benchmark::State &state)
{
    // The last year holds the newest 35,040 documents: at 50,000 the 100 ids from -042300 on, at
    // 200,000 none, which walks the whole year.
    runOfflinePage(state, lastYear({.internalId = std::optional<QString>(u"-0423"_s)}),
                   state.range(0) == kDocuments ? 100 : 0);
}
BENCHMARK(TextSearchRare)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

// One receiver among a hundred, on the issue date.
void CounterpartyByIssueDatePage(benchmark::State &state)
{
    runOfflinePage(state,
                   lastYear({.dateField = DateFilterField::issue,
                             .counterpartyId = std::optional<QString>(QString::number(200300400 + 7))}),
                   DocumentRepositoryImpl::kOfflineLimit);
}
BENCHMARK(CounterpartyByIssueDatePage)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

void InvalidStatusPage(benchmark::State &state)
{
    runOfflinePage(state, lastYear({.status = std::optional<DocumentStatus>(DocumentStatus::invalid)}),
                   DocumentRepositoryImpl::kOfflineLimit);
}
BENCHMARK(InvalidStatusPage)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWithQt(argc, argv);
}
