// The document list while the authority cannot be reached: a first page of 200 cached summaries,
// read and decoded by the repository's offline search. 50,000 documents of one environment (and
// 200,000 in a second run of each case) and 5,000 of another fill the cache, in the form the
// repository writes. Goal at 50,000: every filter under 20 ms a page, the common ones under 10 ms.
// The setup refuses to measure a statement whose query plan skips the index on cached documents
// (env, date_time_received).
#include "data/local/database/app_database.h"
#include "data/repositories/document_repository_impl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

#include "support/run_task.h"
#include "qt_bench_main.h"
#include "scale_data.h"
#include "smoke_scale.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

const int kDocuments = bench::smokeSize(50'000, 2'500);
const int kManyDocuments = bench::smokeSize(200'000, 10'000);
const int kOtherDocuments = bench::smokeSize(5'000, 250);
// The cache holds one document every quarter hour: the last year is its newest 35,040.
constexpr int kYearDocuments = 365 * 96;
// cachedSummary's receivers, one document each in turn.
constexpr int kReceivers = 100;
const QString kEnv = u"production"_s;
const QString kOtherEnv = u"preprod"_s;
const DateTime kNow = DateTime::utc(2024, 6, 30, 12, 0, 0);

using ravlo::test::runTask;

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
        bench::insertCachedSummaries(s, kEnv, documents, kNow);
        bench::insertCachedSummaries(s, kOtherEnv, kOtherDocuments, kNow);
        return 0;
    }));
    runTask(db.execute(u"ANALYZE"_s));
    return files[documents] = file;
}

// The rows of the first page when the documents of the last year whose number n has
// n % every == rest match (on the date received; a page on the issue date differs by the few
// documents of the year's first hour, which a page of a large cache does not reach).
qsizetype firstPageOf(int documents, int every, int rest)
{
    int matches = 0;
    for (int n = std::max(0, documents - kYearDocuments); n < documents; ++n)
        matches += n % every == rest;
    return std::min<qsizetype>(matches, DocumentRepositoryImpl::kOfflineLimit);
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
    const int documents = int(state.range(0));
    const int first = std::max(0, documents - kYearDocuments);
    runOfflinePage(state, lastYear({.internalId = std::optional<QString>(u"-0423"_s)}),
                   std::max(0, std::min(documents, 42'400) - std::max(first, 42'300)));
}
BENCHMARK(TextSearchRare)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

// One receiver among a hundred, on the issue date.
void CounterpartyByIssueDatePage(benchmark::State &state)
{
    runOfflinePage(state,
                   lastYear({.dateField = DateFilterField::issue,
                             .counterpartyId = std::optional<QString>(QString::number(200300400 + 7))}),
                   firstPageOf(int(state.range(0)), kReceivers, 7));
}
BENCHMARK(CounterpartyByIssueDatePage)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

void InvalidStatusPage(benchmark::State &state)
{
    // Every 50th document is invalid.
    runOfflinePage(state, lastYear({.status = std::optional<DocumentStatus>(DocumentStatus::invalid)}),
                   firstPageOf(int(state.range(0)), 50, 0));
}
BENCHMARK(InvalidStatusPage)->Arg(kDocuments)->Arg(kManyDocuments)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWithQt(argc, argv);
}
