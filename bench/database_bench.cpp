// Opening a large database and a watched receipt list, each beside the same SQL through the raw
// SQLite C API in the same run.
#include "data/local/database/app_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include "support/run_task.h"
#include "qt_bench_main.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kReceipts = 100'000;
// Shared by the watched and the raw benchmark so that both run the same query. SELECT * also
// fetches columns that ReceiptLine does not keep.
const char kNewest500[] = "SELECT * FROM pos_receipts WHERE env = ? ORDER BY date_time_issued DESC LIMIT 500";

using ravlo::test::runTask;

// A version-10 file holding 100,000 receipts, made once per run.
const QString &receiptFile()
{
    // Declared before the path, whose initializer needs the folder. Being static, it keeps the
    // file for all the benchmarks and removes it when the process ends.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = QDir(dir.path()).filePath(u"ravlo.sqlite"_s);
        {
            ravlo::AppDatabase db(file);
            // One transaction for all the rows; a commit for each of the 100,000 inserts would
            // make the setup far slower.
            runTask(db.transaction([](ravlo::SqlSession &s) {
                for (int i = 0; i < kReceipts; ++i) {
                    // One receipt a minute, so a higher index is a newer receipt: the last, i =
                    // 99,999, is issued on 2024-03-10 at 10:39 UTC.
                    const QString issued = ravlo::dateTimeToSql(ravlo::DateTime::utc(2024, 1, 1).addSecs(i * 60));
                    s.execute(u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, "
                              "date_time_issued, total_amount, currency, json, source, status, created_at) "
                              "VALUES ('production', ?, 'P1', ?, ?, 'S', ?, '114.00', 'EGP', '{}', 'issued', 'valid', ?)"_s,
                              {QString::number(i).rightJustified(64, u'0'), i + 1, u"R"_s + QString::number(i), issued, issued});
                }
                return 0;
            }));
        }
        return file;
    }();
    return path;
}

struct ReceiptLine
{
    QString uuid, number, total;
    std::int64_t sequence;
};

// Reads the columns by name, so unlike the raw loop below it does not depend on their order in the
// table.
ReceiptLine readLine(const ravlo::SqlRow &r)
{
    return {r.text("uuid"), r.text("receipt_number"), r.text("total_amount"), r.integer("sequence")};
}

void OpenToFirstQuery_AppDatabase(benchmark::State &state)
{
    // Fetched before the loop so that making the file, on the first call, is not timed.
    const QString file = receiptFile();
    for (auto _ : state) {
        // Constructed and destroyed within the iteration, so the measured time includes closing as
        // well as opening and the first query.
        ravlo::AppDatabase db(file);
        benchmark::DoNotOptimize(
            runTask(db.selectInteger(u"SELECT COUNT(*) FROM pos_receipts WHERE env = ?"_s, {u"production"_s})));
    }
}
BENCHMARK(OpenToFirstQuery_AppDatabase)->Unit(benchmark::kMillisecond);

// The raw counterpart opens, reads the schema version, counts and closes on a new connection each
// time. The version is read because SQLite puts off reading the file until a statement needs it.
void OpenToFirstQuery_RawSqlite(benchmark::State &state)
{
    const QByteArray file = receiptFile().toUtf8();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *version = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
        sqlite3_step(version);
        benchmark::DoNotOptimize(sqlite3_column_int(version, 0));
        sqlite3_finalize(version);
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM pos_receipts WHERE env = ?", -1, &count, nullptr);
        sqlite3_bind_text(count, 1, "production", -1, SQLITE_STATIC);
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        // Both statements are finalized before the close, since sqlite3_close refuses a connection
        // that still has open statements and would leave it open.
        sqlite3_finalize(count);
        sqlite3_close(db);
    }
}
BENCHMARK(OpenToFirstQuery_RawSqlite)->Unit(benchmark::kMillisecond);

// One write, then the watched newest-500 list delivered to this thread.
void WatchedNewest500_AppDatabase(benchmark::State &state)
{
    ravlo::AppDatabase db(receiptFile());
    // The listener captures the counter and the loop by reference. Both are declared before the
    // subscription, so they outlive it.
    int emissions = 0;
    QEventLoop loop;
    auto subscription = db.watch(QString::fromLatin1(kNewest500), {u"production"_s}, readLine)
                            .listen([&](const QList<ReceiptLine> &lines) {
                                benchmark::DoNotOptimize(lines.size());
                                ++emissions;
                                loop.quit();
                            });
    // Waits for the list delivered on subscribing, so that the first timed iteration counts only
    // the emission that follows its own write.
    loop.exec();
    std::int64_t i = 0;
    for (auto _ : state) {
        // Taken before the write because the new list may arrive while runTask is still running.
        // The count has then already moved and the loop below is skipped, instead of waiting for a
        // quit that has passed.
        const int before = emissions;
        // Updates the newest receipt, index 99,999, which is always among the 500 listed. The
        // status alternates, valid on odd passes and invalid on even ones, so successive writes
        // store a different value.
        runTask(db.execute(u"UPDATE pos_receipts SET status = ? WHERE env = 'production' AND uuid = ?"_s,
                           {(++i % 2) ? u"valid"_s : u"invalid"_s, QString::number(kReceipts - 1).rightJustified(64, u'0')}));
        while (emissions == before)
            loop.exec();
    }
}
BENCHMARK(WatchedNewest500_AppDatabase)->Unit(benchmark::kMillisecond);

// Does the same write and read on one connection with statements prepared once outside the loop,
// so neither opening nor preparing is timed. The rows are still turned into ReceiptLine values, to
// match the work of the watched list.
void Newest500_RawSqlite(benchmark::State &state)
{
    const QByteArray file = receiptFile().toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE pos_receipts SET status = ? WHERE env = 'production' AND uuid = ?", -1, &update, nullptr);
    sqlite3_stmt *query = nullptr;
    sqlite3_prepare_v2(db, kNewest500, -1, &query, nullptr);
    // Kept in a variable for the whole loop: SQLITE_STATIC tells SQLite not to copy the bytes, so
    // they must stay valid while bound.
    const QByteArray uuid = QString::number(kReceipts - 1).rightJustified(64, u'0').toUtf8();
    std::int64_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_text(update, 1, (++i % 2) ? "valid" : "invalid", -1, SQLITE_STATIC);
        sqlite3_bind_text(update, 2, uuid.constData(), -1, SQLITE_STATIC);
        sqlite3_step(update);
        // A statement must be reset before new values can be bound to it on the next pass.
        sqlite3_reset(update);
        sqlite3_bind_text(query, 1, "production", -1, SQLITE_STATIC);
        QList<ReceiptLine> lines;
        while (sqlite3_step(query) == SQLITE_ROW) {
            // The indexes follow the table's column order: 1 is uuid, 4 receipt_number, 7
            // total_amount and 3 sequence. A column added ahead of these would shift them. The
            // text is copied into a QString at once because SQLite's pointer is valid only until
            // the next step.
            lines.append({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 1))),
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 4))),
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 7))),
                          sqlite3_column_int64(query, 3)});
        }
        sqlite3_reset(query);
        benchmark::DoNotOptimize(lines.size());
    }
    sqlite3_finalize(update);
    sqlite3_finalize(query);
    sqlite3_close(db);
}
BENCHMARK(Newest500_RawSqlite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWithQt(argc, argv);
}
