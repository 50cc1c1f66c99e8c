// The receipt repository's two database-bound roads, each beside the bare work in the same run:
//  - issuing a 50-line receipt through IssueReceiptUseCase into a file of 10,000 receipts, beside
//    the same calculate, validate and build done directly plus the issue transaction's three
//    statements through the SQLite C API; goal: within 1.5x. Beside these, the same bare issue
//    with its transaction handed to a thread that sleeps between issues, as the database's
//    thread does: the share of the figure that handing work to another thread costs here;
//  - sending 10,000 pending receipts of 5 devices to a fake authority that answers at once, beside
//    the same status updates through the C API; goal: within 2x. The endpoint's rate limit is
//    granted on a virtual clock, so that the limit itself is not what is measured, and the fake's
//    answers are made beforehand.
#include "core/utils/clock.h"
#include "core/utils/heap_policy.h"
#include "receipt_bench_values.h"
#include "scale_data.h"
#include "shipped_code_tables.h"
#include "data/local/database/app_database.h"
#include "data/local/in_memory_secure_store.h"
#include "data/remote/eta_receipt_api_client.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "domain/receipts/issue_receipt.h"
#include "domain/receipts/receipt_validator.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "smoke_scale.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using test::runTask;
using bench::draftOf;
using bench::profile;

namespace {

constexpr int kDevices = 5;
// Each device's receipts go to the authority in batches of 500: more than one batch each.
const int kStored = bench::smokeSize(10'000, kDevices * 520);

const CodeTables &shippedTables()
{
    return bench::shippedCodeTables();
}

// The number padded with zeros to 64 characters: 7 gives 63 zeros and a 7. The ids can be made
// again from the index alone, which the prepared answers of BM_Submit_Ours rely on.
QString uuidOf(int i)
{
    return QString::number(i).rightJustified(64, u'0');
}

const QString kNow = u"2024-03-01T12:00:00.000Z"_s;

// kStored receipts of `devices` devices, all pending, their chains set after them.
void fill(AppDatabase &db, const EtaEnvironment &environment, int devices, const QString &json)
{
    // One transaction for the whole filling, so that 10,000 inserts do not cost a commit each. The
    // lambda may capture by reference because runTask waits for its end.
    runTask(db.transaction([&](SqlSession &s) {
        const QString env = environment.storageKey();
        for (int d = 0; d < devices; ++d) {
            const PosProfile p = profile(u"POS-000"_s + QString::number(d + 1));
            PosRepositoryImpl::writeDevice(s, env, p, DateTime::utc(2024, 3, 1));
        }
        for (int i = 0; i < kStored; ++i) {
            // Receipts are dealt out in turn: with five devices, receipts 0, 5 and 10 go to
            // POS-0001 with sequences 1, 2 and 3. BM_Submit_Ours walks the indices in the same
            // steps, so a change here must be made there too.
            const QString serial = u"POS-000"_s + QString::number(i % devices + 1);
            const QString uuid = uuidOf(i);
            // The template is copied for each row because replace() changes the string it is
            // called on; the next row still needs the placeholder.
            s.execute(u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, "
                      "date_time_issued, total_amount, currency, json, source, status, created_at) "
                      "VALUES (?, ?, ?, ?, ?, 'S', ?, '1.00000', 'EGP', ?, 'issued', 'pending', ?)"_s,
                      {env, uuid, serial, i / devices + 1, u"R-"_s + QString::number(i), kNow,
                       QString(json).replace(u"$UUID"_s, uuid), kNow});
        }
        // With one device and 10,000 receipts the next sequence becomes 10001 and the last id that
        // of receipt 9999, so a new issue goes on from the stored chain. There is no WHERE: each
        // device row gets the same two values.
        s.execute(u"UPDATE pos_devices SET next_sequence = ? , last_uuid = ?"_s,
                  {kStored / devices + 1, uuidOf(kStored - 1)});
    }));
}

// A copy of a filled file for the bare C API runs.
QByteArray copyOf(AppDatabase &db, const QString &copy)
{
    // VACUUM INTO writes the database as one complete file while it is still open, so the copy can
    // be opened by itself through the C API. SQLite refuses it inside a transaction or onto a file
    // that already has content.
    runTask(db.execute(u"VACUUM INTO ?"_s, {copy}));
    return copy.toUtf8();
}

// Owns one prepared statement of a connection it does not own, so it must be destroyed before that
// connection is closed.
struct Statement
{
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call, which is why callers can
    // pass a temporary such as the result of toUtf8(). Parameters count from 1.
    void text(int i, const QByteArray &v) { sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
    // Steps to the end, dropping rows if there are some, then resets so the statement can run
    // again. A reset keeps the bound values, so a caller needs to bind just what changed.
    void run()
    {
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        sqlite3_reset(s);
    }
    sqlite3_stmt *s = nullptr;
};

// Times the whole use case on a filled file. Each pass adds a receipt to the chain, so the file
// grows by one row an iteration, as it does in the bare runs.
void BM_Issue_Ours(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(QDir(dir.path()).filePath(u"issue.sqlite"_s));
    const EtaEnvironment environment = EtaEnvironment::production();
    fill(*db, environment, 1, u"{\"header\":{\"uuid\":\"$UUID\"}}"_s);
    const auto [pos, repository] = bench::offlineReceipts(db, environment);
    IssueReceiptUseCase useCase(shippedTables(), repository);
    const ReceiptDraft draft = draftOf(50);
    const PosProfile pos1 = profile();
    // Checked once before the loop: a draft that fails validation would leave the benchmark timing
    // something other than an issue. The first issue's path and code become the error text.
    if (const QList<ValidationIssue> issues = useCase.validate(draft, pos1); !issues.isEmpty()) {
        const QString what = issues.first().path + u' ' + valueName(issues.first().code);
        state.SkipWithError(what.toStdString().c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(useCase.issue(draft, pos1, std::nullopt)));
}
// Wall time, because the transaction runs on the database's thread and the CPU time of this thread
// would leave that work out.
BENCHMARK(BM_Issue_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bare issue: a copy of a filled file opened through the C API, and the work of one issue
// with the calculation and checks apart from the transaction (the build runs inside it, as the
// repository's does).
class BareIssue
{
public:
    // Fills a database with the program's own schema and copies it. The AppDatabase is local, so
    // it is gone when the constructor ends and the later work touches just the copy. The
    // connection is not opened here but in open().
    BareIssue() : m_tables(shippedTables()), m_calculator(m_tables), m_builder(m_tables), m_draft(draftOf(50))
    {
        AppDatabase db(QDir(m_dir.path()).filePath(u"issue.sqlite"_s));
        fill(db, EtaEnvironment::production(), 1, u"{\"header\":{\"uuid\":\"$UUID\"}}"_s);
        m_file = copyOf(db, QDir(m_dir.path()).filePath(u"raw.sqlite"_s));
    }
    ~BareIssue()
    {
        // The statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized statements.
        m_statements.clear();
        sqlite3_close(m_db);
    }

    // On the thread that runs the transactions.
    void open()
    {
        // Without the create flag, a missing copy is an error instead of a new empty database.
        sqlite3_open_v2(m_file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // The order of this list is what transaction() relies on: it takes begin, commit, head,
        // insert and move by index 0 to 4. In the insert ?6 is used twice, for the issue time and
        // for created_at.
        for (const char *sql :
             {"BEGIN IMMEDIATE", "COMMIT", "SELECT last_uuid, next_sequence FROM pos_devices WHERE env = ?1 AND serial = ?2",
              "INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, "
              "date_time_issued, total_amount, currency, buyer_name, payment_method, previous_uuid, "
              "reference_uuid, reference_old_uuid, json, source, status, created_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, 'S', ?6, ?7, 'EGP', '', 'C', ?8, '', '', ?9, 'issued', 'pending', ?6)",
              "UPDATE pos_devices SET last_uuid = ?1, next_sequence = ?2, updated_at = ?3 WHERE env = ?4 AND serial = ?5"})
            m_statements.push_back(std::make_unique<Statement>(m_db, sql));
    }

    // The part of an issue that needs nothing from the database, so it runs before the write lock
    // is taken. The found issues are not acted on; they are just kept from being optimized away.
    CalculatedReceipt calculateAndCheck() const
    {
        CalculatedReceipt calculated = m_calculator.calculate(m_draft);
        const QList<ValidationIssue> issues =
            ReceiptValidator::validate(m_draft, calculated, ReceiptValidationContext::at(m_tables, m_pos, m_clock));
        benchmark::DoNotOptimize(issues);
        return calculated;
    }

    // Reads the head of the device's chain, builds the document on it, stores the receipt and
    // moves the head. The build cannot be moved out, since the document takes in the previous id
    // and the sequence read here. open() must have been called before.
    void transaction(const CalculatedReceipt &calculated)
    {
        Statement &begin = *m_statements[0], &commit = *m_statements[1], &head = *m_statements[2],
                  &insert = *m_statements[3], &move = *m_statements[4];
        // BEGIN IMMEDIATE takes the write lock before the head is read, so no other writer can use
        // the same sequence between the read and the update.
        begin.run();
        head.text(1, m_env);
        head.text(2, m_serial);
        sqlite3_step(head.s);
        // A copy is made because SQLite's pointer holds just until the statement is stepped or
        // reset, and the id is still needed after the reset, for the document and for the insert.
        const QByteArray last(reinterpret_cast<const char *>(sqlite3_column_text(head.s, 0)));
        const std::int64_t sequence = sqlite3_column_int64(head.s, 1);
        sqlite3_reset(head.s);
        const IssuedReceiptDocument document =
            m_builder.issue(m_draft, calculated, m_pos,
                            ReceiptIssue{m_clock.nowUtc(), ReceiptRepositoryImpl::receiptNumberFor(m_pos, sequence),
                                         QString::fromUtf8(last), QString()});
        const QByteArray uuid = document.uuid.toUtf8();
        const QByteArray now = kNow.toUtf8();
        insert.text(1, m_env);
        insert.text(2, uuid);
        insert.text(3, m_serial);
        sqlite3_bind_int64(insert.s, 4, sequence);
        insert.text(5, ReceiptRepositoryImpl::receiptNumberFor(m_pos, sequence).toUtf8());
        insert.text(6, now);
        insert.text(7, document.totalAmount.toUtf8());
        // The id read from the head is stored as this receipt's previous_uuid, which links it to
        // the one before.
        insert.text(8, last);
        insert.text(9, document.json.toUtf8());
        insert.run();
        move.text(1, uuid);
        // On a file of 10,000 receipts the first issue takes sequence 10001 and leaves 10002 for
        // the next.
        sqlite3_bind_int64(move.s, 2, sequence + 1);
        move.text(3, now);
        move.text(4, m_env);
        move.text(5, m_serial);
        move.run();
        // The new receipt and the moved head become visible together; if one were kept without the
        // other, the chain would break.
        commit.run();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_file;
    // Members are initialized in the order they are declared: the tables must stay above the
    // calculator and the builder made from them, and m_pos above m_serial.
    const CodeTables &m_tables;
    const ReceiptCalculator m_calculator;
    const ReceiptDocumentBuilder m_builder;
    const ReceiptDraft m_draft;
    const PosProfile m_pos = profile();
    const ManualClock m_clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    const QByteArray m_env = EtaEnvironment::production().storageKey().toUtf8();
    const QByteArray m_serial = m_pos.serial.toUtf8();
    sqlite3 *m_db = nullptr;
    // Held by pointer so that growing the vector moves pointers and not statements; a copied
    // Statement would finalize the same handle twice.
    std::vector<std::unique_ptr<Statement>> m_statements;
};

void BM_Issue_Bare(benchmark::State &state)
{
    BareIssue issue;
    issue.open();
    // The argument is evaluated before the call, so the calculation and the checks are finished
    // when BEGIN runs.
    for (auto _ : state)
        issue.transaction(issue.calculateAndCheck());
}
BENCHMARK(BM_Issue_Bare)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bare issue with its transaction on a thread of its own that sleeps between issues, as the
// database's does: what the machine charges for handing work to another thread and back (waking
// each thread, caches of another core) without any of the program's code. Not a goal; it tells
// how much of the program's figure is that charge.
void BM_Issue_BareAcrossThreads(benchmark::State &state)
{
    // Declared before the thread and used by it through references, as are the mutex and the
    // flags; the join at the end must come before they go out of scope.
    BareIssue issue;
    std::mutex mutex;
    std::condition_variable wake;
    // The request is a pointer to a local of the timing loop. It stays valid because the loop does
    // not leave its pass until answered is set.
    const CalculatedReceipt *asked = nullptr;
    bool answered = false;
    bool stop = false;
    std::thread worker([&] {
        // Opened here so that the connection is used on the thread that runs the transactions. A
        // request made meanwhile is not lost, since the worker tests asked before it sleeps.
        issue.open();
        std::unique_lock lock(mutex);
        for (;;) {
            // One condition variable serves both directions, so each side waits on its own
            // condition and goes back to sleep after a wake meant for the other or a spurious one.
            wake.wait(lock, [&] { return asked || stop; });
            if (stop)
                return;
            // The lock is not held during the transaction. The loop leaves asked alone until it
            // has its answer, so the pointer can be read here without it.
            lock.unlock();
            issue.transaction(*asked);
            lock.lock();
            // Cleared before the next wait, or the worker would find the same request again and
            // run it twice.
            asked = nullptr;
            answered = true;
            wake.notify_all();
        }
    });
    for (auto _ : state) {
        const CalculatedReceipt calculated = issue.calculateAndCheck();
        std::unique_lock lock(mutex);
        asked = &calculated;
        answered = false;
        wake.notify_all();
        // Waiting releases the mutex, which lets the worker take the request; the pass ends when
        // the worker has committed and set answered.
        wake.wait(lock, [&] { return answered; });
    }
    {
        // Set under the mutex so that the change cannot fall between the worker's test of its
        // condition and its going to sleep, where the wake would be missed.
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    // The worker must have ended before BareIssue's destructor finalizes the statements and closes
    // the connection from this thread.
    worker.join();
}
BENCHMARK(BM_Issue_BareAcrossThreads)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A receipt of a few hundred bytes, as sent.
const QString kSmallReceipt = u"{\"header\":{\"dateTimeIssued\":\"2024-03-01T12:00:00Z\",\"receiptNumber\":\"R-1\","
                              "\"uuid\":\"$UUID\",\"previousUUID\":\"\",\"referenceOldUUID\":\"\",\"currency\":\"EGP\"},"
                              "\"itemData\":[{\"internalCode\":\"SKU-1\",\"description\":\"Item\",\"quantity\":1.00000,"
                              "\"unitPrice\":10.00000,\"netSale\":10.00000,\"total\":11.40000}],\"totalAmount\":11.40000}"_s;

void BM_Submit_Ours(benchmark::State &state)
{
    QTemporaryDir dir;
    auto db = std::make_shared<AppDatabase>(QDir(dir.path()).filePath(u"send.sqlite"_s));
    test::FakeAuthority authority;
    test::FakeReceiptApi api(authority);
    authority.setClientCredentials(u"c"_s, u"s"_s);
    // Both addresses are the fake authority's, so the clients' requests go to it.
    const EtaEnvironment environment = EtaEnvironment::testing(QUrl(authority.url()), QUrl(authority.url()));
    fill(*db, environment, kDevices, kSmallReceipt);
    const CredentialStore store(std::make_shared<InMemorySecureStore>());
    auto time = std::make_shared<ManualTimeSource>();
    time->setAutoAdvance(true);
    QHash<QString, std::shared_ptr<EtaReceiptApiClient>> clients;
    for (int d = 0; d < kDevices; ++d) {
        const PosProfile p = profile(u"POS-000"_s + QString::number(d + 1));
        EtaReceiptApiClient::Options options;
        options.limiters = std::make_shared<RateLimiterRegistry>(time);
        clients.insert(p.serial, EtaReceiptApiClient::create(u"en"_s, {u"c"_s, u"s"_s, u"key-123456"_s},
                                                             environment, p, store, std::move(options)));
    }
    // The answers are made beforehand, so that the fake's own work stays out of the measurement:
    // each device's receipts go in batches of 500, in sequence order.
    QList<test::FakeReply> answers;
    // Walks the indices as fill() dealt them out: device 0 has receipts 0, 5, 10 and so on,
    // already in sequence order.
    for (int d = 0; d < kDevices; ++d) {
        QStringList uuids;
        for (int i = d; i < kStored; i += kDevices)
            uuids.append(uuidOf(i));
        // With 10,000 receipts each device has 2,000, so 4 batches and 20 answers in all. In a
        // smoke run of 520 a device, the second batch has the remaining 20.
        for (qsizetype start = 0; start < uuids.size(); start += 500)
            answers.append(test::FakeReceiptApi::submissionAnswer(u"sub-"_s + QString::number(answers.size()),
                                                                  uuids.mid(start, 500)));
    }
    // Answers are given by their place and not by what a request holds, so the requests must come
    // device by device in the order prepared above. After the last answer the count wraps to the
    // first, ready for the next pass.
    qsizetype answered = 0;
    api.setHandler(test::FakeReceiptApi::Endpoint::submit,
                   [&](const test::RecordedRequest &) { return answers[answered++ % answers.size()]; });
    auto pos = PosRepositoryImpl::create(db, store, environment);
    auto repository = ReceiptRepositoryImpl::create(db, environment, pos, [&clients](QString serial) {
        // The client is passed as a parameter because parameters are kept in the coroutine's
        // frame. A capture would live in this temporary lambda, which is gone before a suspended
        // coroutine resumes.
        return [](std::shared_ptr<EtaReceiptApiClient> c) -> QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> {
            co_return c;
        }(clients.value(serial));
    });
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the file back to its state before sending, outside the timing; without it the
        // second pass would find nothing pending.
        runTask(db->execute(u"UPDATE pos_receipts SET status = 'pending'"_s));
        runTask(db->execute(u"DELETE FROM receipt_batches"_s));
        authority.clearRequests();
        state.ResumeTiming();
        const ReceiptSubmitReport report = runTask(repository->submitPending());
        // A pass that sent fewer receipts would look faster than it is, so it is reported as an
        // error.
        if (report.accepted != kStored)
            state.SkipWithError("not every receipt was accepted");
    }
    state.SetItemsProcessed(state.iterations() * kStored);
}
BENCHMARK(BM_Submit_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same amount of status changes without network, repository or other thread: read the pending
// receipts, then for each batch mark it, settle its receipts and record it.
void BM_Submit_Bare(benchmark::State &state)
{
    QTemporaryDir dir;
    QByteArray file;
    {
        AppDatabase db(QDir(dir.path()).filePath(u"send.sqlite"_s));
        fill(db, EtaEnvironment::production(), kDevices, kSmallReceipt);
        file = copyOf(db, QDir(dir.path()).filePath(u"raw.sqlite"_s));
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    {
        // The inner block ends the statements' lives before the connection is closed below it.
        const QByteArray env = EtaEnvironment::production().storageKey().toUtf8();
        Statement reset(db, "UPDATE pos_receipts SET status = 'pending'");
        Statement clear(db, "DELETE FROM receipt_batches");
        Statement read(db, "SELECT uuid, pos_serial, json FROM pos_receipts WHERE env = ?1 AND status = 'pending' "
                           "ORDER BY pos_serial, sequence");
        // json_each turns one bound JSON array into rows, so a single statement marks a batch of
        // 500 whatever its size.
        Statement mark(db, "UPDATE pos_receipts SET status = 'submitting' WHERE env = ?1 AND uuid IN "
                           "(SELECT value FROM json_each(?2))");
        Statement begin(db, "BEGIN");
        Statement commit(db, "COMMIT");
        Statement settle(db, "UPDATE pos_receipts SET status = 'submitted', submission_id = ?1, long_id = ?2, "
                             "errors_json = NULL, submitted_at = ?3 WHERE env = ?4 AND uuid = ?5");
        Statement batchRow(db, "INSERT INTO receipt_batches (env, submission_id, pos_serial, status, receipt_count, "
                               "submitted_at) VALUES (?1, ?2, ?3, 'inProgress', ?4, ?5)");
        const QByteArray now = kNow.toUtf8();
        for (auto _ : state) {
            state.PauseTiming();
            reset.run();
            clear.run();
            state.ResumeTiming();
            QList<std::pair<QByteArray, QByteArray>> pending; // uuid, serial
            // The list is read to its end and the query reset before the updates begin, since they
            // change the very status it filters on.
            read.text(1, env);
            while (sqlite3_step(read.s) == SQLITE_ROW) {
                pending.append({QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read.s, 0))),
                                QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read.s, 1)))});
                // The text is asked for though it is not kept, so that reading the stored
                // receipts, which sending needs, is part of the bare work too.
                benchmark::DoNotOptimize(sqlite3_column_text(read.s, 2));
            }
            sqlite3_reset(read.s);
            int submission = 0;
            // Rows come sorted by device and sequence. At 10,000 receipts that makes 20 batches,
            // each of a single device, as 2,000 is a multiple of 500.
            for (qsizetype start = 0; start < pending.size(); start += 500) {
                const qsizetype end = std::min(pending.size(), start + 500);
                // Builds the array for json_each by hand; the ids are plain digits, so nothing
                // needs escaping.
                QByteArray uuids = "[";
                for (qsizetype i = start; i < end; ++i)
                    uuids += (i > start ? ",\"" : "\"") + pending[i].first + '"';
                uuids += ']';
                mark.text(1, env);
                mark.text(2, uuids);
                // Runs before BEGIN and so commits by itself. A batch therefore costs two commits:
                // one for the marking and one for the results.
                mark.run();
                const QByteArray id = "sub-" + QByteArray::number(++submission);
                begin.run();
                // One update for each receipt, as each gets a long id of its own; the transaction
                // around them keeps this at one commit a batch.
                for (qsizetype i = start; i < end; ++i) {
                    settle.text(1, id);
                    settle.text(2, "long-" + pending[i].first.left(8));
                    settle.text(3, now);
                    settle.text(4, env);
                    settle.text(5, pending[i].first);
                    settle.run();
                }
                batchRow.text(1, env);
                batchRow.text(2, id);
                batchRow.text(3, pending[start].second);
                sqlite3_bind_int64(batchRow.s, 4, end - start);
                batchRow.text(5, now);
                batchRow.run();
                commit.run();
            }
        }
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kStored);
}
BENCHMARK(BM_Submit_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The ratios, then issuing against the bare issue across threads, of each run.
class Reporter : public RatioReporter
{
public:
    Reporter()
        : RatioReporter("Ours", "Bare",
                        "time of the repository's road / the bare work (goals: Issue at most 1.5, Submit at most 2)",
                        RatioReporter::Clock::wall)
    {
    }

    // Called by the library as results come in. It keeps the two times that Finalize() divides;
    // with repetitions, the last one stays.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // Leaves out aggregates such as means and medians, and runs that ended in an error.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // The bare function name is compared, since the full name also carries a suffix for
            // real time. Both benchmarks report in microseconds, so their times can be divided
            // directly.
            if (run.run_name.function_name == "BM_Issue_Ours")
                m_ours = run.GetAdjustedRealTime();
            else if (run.run_name.function_name == "BM_Issue_BareAcrossThreads")
                m_acrossThreads = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        // Zero means not measured: when a filter leaves out one of the two, no line is printed.
        // Times of 900 and 600 would print 1.50x.
        if (m_ours > 0 && m_acrossThreads > 0)
            std::printf("  %-20s %6.2fx  (Issue / the bare issue with its transaction on another thread)\n",
                        "Issue/AcrossThreads", m_ours / m_acrossThreads);
        m_ours = m_acrossThreads = 0;
    }

private:
    double m_ours = 0;
    double m_acrossThreads = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // As the program does at its start.
    keepFreedHeapForReuse();
    Reporter reporter;
    return ravlo::bench::runWithQt(argc, argv, &reporter, ravlo::bench::Storage::diskAndMemory);
}
