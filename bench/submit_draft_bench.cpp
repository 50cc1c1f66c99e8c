// Sending 1,000 one-line version 1.0 drafts with SubmitDraftUseCase::submitMany (software key,
// cached schema, a real SQLite file, a submission repository that answers at once), beside the
// preparation of the same drafts alone, in the same run. Goal: within 1.5x.
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"
#include "data/repositories/document_type_repository_impl.h"
#include "data/repositories/draft_repository_impl.h"
#include "data/repositories/notification_repository_impl.h"
#include "data/repositories/submission_repository_impl.h"
#include "domain/services/cades_document_signer.h"
#include "domain/usecases/submit_draft.h"
#include "shipped_code_tables.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "support/run_task.h"
#include "support/software_signing_key_provider.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using test::runTask;

namespace {

// Both the number of drafts the rig builds and the number that must come back accepted, so the two
// benchmarks work on the same set.
constexpr int kDrafts = 1000;
// The cached schema row, the repositories built with an environment and the call to submitMany all
// use this one value; a row stored under another name would not belong to the environment being
// sent to.
const QString kEnv = u"testing"_s;

// Stores locally like the real repository; a submission is accepted at once, each document
// under the internal id it carries.
class InstantSubmissions final : public SubmissionRepository
{
public:
    explicit InstantSubmissions(AppDatabase &db, const Clock &clock) : m_local(db, nullptr, clock) {}

    QCoro::Task<SubmissionResult> submit(QByteArray body) override
    {
        SubmissionResult result;
        // Counted up before use, so the first submission is SUB-1 and no id repeats during the
        // life of this object.
        result.submissionId = u"SUB-"_s + QString::number(++m_count);
        const QByteArray key = "\"internalID\":\"";
        // Each search resumes one byte after the last match, so the loop ends when indexOf returns
        // -1.
        for (qsizetype at = body.indexOf(key); at >= 0; at = body.indexOf(key, at + 1)) {
            const qsizetype start = at + key.size();
            const QString id = QString::fromUtf8(body.mid(start, body.indexOf('"', start) - start));
            result.accepted.append(AcceptedDocument{u"U-"_s + id, std::nullopt, id});
        }
        co_return result;
    }
    QCoro::Task<SubmissionStatusInfo> fetchStatus(QString id) override { return m_local.fetchStatus(id); }
    QCoro::Task<> saveLocal(LocalSubmission s) override { return m_local.saveLocal(std::move(s)); }
    QCoro::Task<std::optional<LocalSubmission>> findLocal(QString id) override { return m_local.findLocal(id); }
    QCoro::Task<QList<LocalSubmission>> pendingLocal(QString env) override { return m_local.pendingLocal(env); }
    WatchStream<QList<LocalSubmission>> watchLocal(QString env) override { return m_local.watchLocal(env); }
    WatchStream<std::optional<LocalSubmission>> watchOne(QString id) override { return m_local.watchOne(id); }

private:
    SubmissionRepositoryImpl m_local;
    int m_count = 0;
};

// Member order matters: the folder must exist before the database opens its file in it, and the
// database, clock and key must be ready before the use case that is built from them. Destruction
// runs in reverse, so the use case goes first and the folder last.
struct Rig
{
    QTemporaryDir dir;
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    AppDatabase db{QDir(dir.path()).filePath(u"ravlo.sqlite"_s)};
    test::SoftwareRsaKey key = test::SoftwareRsaKey::generate();
    SubmitDraftUseCase useCase{
        InvoiceCalculator(bench::shippedCodeTables()),
        InvoiceValidator(),
        EtaDocumentBuilder(),
        std::make_shared<CadesBesDocumentSigner>(
            std::make_shared<test::SoftwareSigningKeyProvider>(
                key, SigningIdentity{test::makeTestCertificate(key, test::TestCertificateFields{}), {}}),
            SigningCertificateStyle::etaSdk, false, false, clock),
        std::make_shared<InstantSubmissions>(db, clock),
        std::make_shared<DraftRepositoryImpl>(db, clock),
        std::make_shared<DocumentTypeRepositoryImpl>(db, nullptr, kEnv, clock),
        std::make_shared<NotificationRepositoryImpl>(db, nullptr, kEnv, clock),
        std::make_shared<NoDraftClaims>(),
        clock};
    QList<InvoiceDraft> drafts;

    Rig()
    {
        // The row's type, version and environment match the drafts below, and its fetch time is
        // the rig's own clock, so by that clock the schema is brand new.
        runTask(db.execute(u"INSERT INTO cached_schemas (env, type_name, version_name, schema_json, fetched_at) "
                           "VALUES (?, 'i', '1.0', ?, ?)"_s,
                           {kEnv,
                            uR"({"type":"object","required":["issuer","receiver","documentType","invoiceLines"],
                                "properties":{"internalID":{"type":"string","maxLength":50},
                                "invoiceLines":{"type":"array","items":{"type":"object",
                                "required":["description","itemCode"]}}}})"_s,
                            clock.nowUtc()}));
        AddressDraft address;
        address.branchId = u"0"_s;
        address.country = u"EG"_s;
        address.governate = u"Cairo"_s;
        address.regionCity = u"Nasr City"_s;
        address.street = u"Abbas El Akkad"_s;
        address.buildingNumber = u"12"_s;
        // The number makes both ids distinct: draft 7 is draft-7 with internal id INV-7.
        for (int i = 0; i < kDrafts; ++i) {
            InvoiceDraft d;
            d.id = u"draft-"_s + QString::number(i);
            d.internalId = u"INV-"_s + QString::number(i);
            d.documentVersion = u"1.0"_s;
            // One hour before the fixed clock, 11:00 UTC on 1 March 2024, so no draft is dated in
            // the future.
            d.dateTimeIssued = clock.nowUtc().add(-std::chrono::hours(1));
            d.activityCode = u"4620"_s;
            d.issuer = PartyDraft{PartyType::business, u"100200300"_s, u"Seller Co"_s, address};
            d.receiver = PartyDraft{PartyType::business, u"200300400"_s, u"Buyer Co"_s, address};
            LineDraft line;
            line.id = u"L1"_s;
            line.description = u"Widget"_s;
            line.itemType = ItemType::egs;
            line.itemCode = u"EG-100200300-1"_s;
            line.unitType = u"EA"_s;
            line.quantity = Decimal(1);
            line.unitPrice = Decimal(100);
            line.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
            d.lines = {line};
            drafts << d;
        }
    }

    // The signer flag is set by hand because at() is given only the code tables and the clock.
    ValidationContext context() const
    {
        ValidationContext c = ValidationContext::at(bench::shippedCodeTables(), clock);
        c.signerAvailable = true;
        return c;
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so generating the
// key and filling the drafts is not measured. They share one database, so the later benchmark sees
// what the earlier one stored.
Rig &rig()
{
    static Rig r;
    return r;
}

void BM_SubmitMany_UseCase(benchmark::State &state)
{
    Rig &r = rig();
    for (auto _ : state) {
        const BatchSubmitReport report = runTask(r.useCase.submitMany(r.drafts, r.context(), kEnv));
        // A batch with even one draft missing did less than the full work, so its time is reported
        // as an error instead of a figure.
        if (report.accepted != kDrafts) {
            state.SkipWithError("not every draft was accepted");
            return;
        }
    }
}
// One iteration is one whole batch. Real time also counts what the thread spends waiting, which
// its CPU time would leave out.
BENCHMARK(BM_SubmitMany_UseCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SubmitMany_PrepareOnly(benchmark::State &state)
{
    Rig &r = rig();
    for (auto _ : state) {
        // Drafts are prepared one after another, each with a context of its own, whereas
        // submitMany gets a single context for the batch.
        for (const InvoiceDraft &d : r.drafts)
            benchmark::DoNotOptimize(runTask(r.useCase.prepare(d, r.context())));
    }
}
BENCHMARK(BM_SubmitMany_PrepareOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The two labels repeat the endings of the benchmark names, so rename them together. 1,500 ms
    // against 1,000 ms would be a ratio of 1.5, just within the goal.
    RatioReporter reporter("UseCase", "PrepareOnly", "submitMany time / preparation time (goal: at most 1.5)",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}
