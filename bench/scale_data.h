// A year of a busy seller's data in a real SQLite file, made through the program's own
// repositories, for the benchmarks that measure the program at scale.
//
// Usage (inside a running QCoreApplication; blocks while it writes):
//   auto db = std::make_shared<AppDatabase>(QDir(dir.path()).filePath(u"scale.db"_s));
//   ScaleSizes sizes = ScaleSizes::year();  // 20,000 drafts (10,000 open), 10,000 submissions,
//   sizes.receipts = 0;                     // 50,000 cached documents, 10,000 receipts, 5,000
//   const ScaleData data = fillScaleData(db, sizes);  // products; a size of 0 makes none
//   ... data.environmentKey, data.now, data.openDraftIds ...
// The file is then opened by the program as it is (AppServices over the same AppDatabase, or a
// new AppDatabase on the same file). Everything is made from the sizes alone: the same sizes give
// the same rows.
#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/date_time.h"
#include "domain/entities/document_summary.h"
#include "domain/entities/invoice_draft.h"
#include "domain/receipts/catalog.h"

#include "smoke_scale.h"

#include <QString>
#include <QTemporaryDir>
#include <QStringList>

#include <memory>

namespace ravlo {
class AppDatabase;
class PosRepositoryImpl;
class ReceiptRepositoryImpl;
class SqlSession;
} // namespace ravlo

namespace ravlo::bench {

struct ScaleSizes
{
    int drafts = 0;
    // Of the drafts, those still in status draft (the newest); the rest are submitted. Every
    // fourth open draft has problems, some of them depending on the time (an issue time minutes
    // ahead of now).
    int openDrafts = 0;
    int linesPerDraft = 5;
    int submissions = 0;     // two documents each, of the submitted drafts
    int cachedDocuments = 0; // the authority's document summaries, one every quarter hour
    int receipts = 0;        // issued on two devices, spread over the year
    int products = 0;

    // The figures of a year of a busy seller.
    static ScaleSizes year()
    {
        return ScaleSizes{.drafts = 20'000,
                          .openDrafts = 10'000,
                          .linesPerDraft = 5,
                          .submissions = 10'000,
                          .cachedDocuments = 50'000,
                          .receipts = 10'000,
                          .products = 5'000};
    }

    // year() in a normal run; in the smoke pass (smoke_scale.h) a twentieth of it, which keeps
    // its proportions and still gives pages, batches and a spread over the year.
    static ScaleSizes yearOrSmoke()
    {
        ScaleSizes sizes = year();
        if (smokePass()) {
            sizes.drafts = smokeSize(sizes.drafts, 200);
            sizes.openDrafts = smokeSize(sizes.openDrafts, 100);
            sizes.submissions = smokeSize(sizes.submissions, 100);
            sizes.cachedDocuments = smokeSize(sizes.cachedDocuments, 500);
            sizes.receipts = smokeSize(sizes.receipts, 100);
            sizes.products = smokeSize(sizes.products, 100);
        }
        return sizes;
    }
};

struct ScaleData
{
    // The invoices' environment: that of the program without a connection.
    QString environmentKey = QStringLiteral("none");
    // The receipts' and the catalogue's environment.
    EtaEnvironment receiptEnvironment = EtaEnvironment::production();
    // The end of the year of data: the clock of a benchmark starts here.
    DateTime now;
    QStringList openDraftIds;
};

// The time the data ends at.
DateTime scaleNow();

// Draft `n` of the data (0 the newest), as fillScaleData stores it: ready or with problems.
InvoiceDraft scaleDraft(int n, int lines, const DateTime &now);

// The authority's summary of document `i` of `count` in `env`: one every quarter hour up to
// `now`, the newest last; every 50th invalid, every 10th a credit note.
DocumentSummary cachedSummary(const QString &env, int i, int count, const DateTime &now);
// The summaries 0..count-1 written as the document repository's search caches them.
void insertCachedSummaries(SqlSession &session, const QString &env, int count, const DateTime &now);

// Product `i` of the catalogue: every tenth with two variants, the first 500 on the till.
Product scaleProduct(int i);

// The receipt repositories over `db` with no authority client: receipts issued through them stay
// on the device.
struct OfflineReceipts
{
    std::shared_ptr<PosRepositoryImpl> pos;
    std::shared_ptr<ReceiptRepositoryImpl> receipts;
};
OfflineReceipts offlineReceipts(const std::shared_ptr<AppDatabase> &db, const EtaEnvironment &environment);

// Fills the empty (or new) file of `db` with the sizes' data, through the repositories; throws what
// they throw.
ScaleData fillScaleData(const std::shared_ptr<AppDatabase> &db, const ScaleSizes &sizes);

// A file of its own, on the memory file system where the machine has one, filled once by
// fillScaleData; the benchmarks that open a year keep one for the whole run.
struct ScaleFile
{
    explicit ScaleFile(const ScaleSizes &sizes);

    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    ScaleData data;
};

} // namespace ravlo::bench
