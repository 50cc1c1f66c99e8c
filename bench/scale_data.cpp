/*
 * Fills a SQLite database with a year of drafts, submissions, cached summaries, receipts and
 * products, each row derived from its index. fillScaleData runs the stages in turn, all measured
 * back from the one end time of scaleNow. The summaries are inserted directly, while the other
 * kinds go through their repositories. Submissions point at drafts through the ids draftId makes
 * from their numbers, so both stages must number drafts alike. ScaleFile joins a temporary folder,
 * the database in it and the filled data.
 */
#include "scale_data.h"

#include "bench_drafts.h"
#include "qt_bench_main.h"
#include "receipt_bench_values.h"
#include "shipped_code_tables.h"

#include "core/utils/clock.h"
#include "data/local/credential_store.h"
#include "data/local/database/app_database.h"
#include "data/local/in_memory_secure_store.h"
#include "data/local/local_codecs.h"
#include "data/remote/eta_receipt_api_client.h"
#include "data/repositories/catalog_repository_impl.h"
#include "data/repositories/draft_repository_impl.h"
#include "data/repositories/pos_repository_impl.h"
#include "data/repositories/receipt_repository_impl.h"
#include "data/repositories/submission_repository_impl.h"
#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_document_builder.h"

#include "support/run_task.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::bench {

namespace {

using test::runTask;

// 31,536,000 seconds. Counted back from scaleNow in the leap year 2024, it reaches 31 December
// 2023.
constexpr std::int64_t kYearSecs = 365LL * 24 * 3600;
constexpr int kReceivers = 100;
// The most drafts handed over in one save. The clock stands still within a batch and moves on
// between batches.
constexpr int kDraftBatch = 500;

// Pads to five digits, so 42 becomes draft-00042 and ids up to 99999 sort as text in the order of
// their numbers. Submissions rebuild the same id from the number.
QString draftId(int n)
{
    return u"draft-"_s + QString::number(n).rightJustified(5, u'0');
}

} // namespace

DateTime scaleNow()
{
    return DateTime::utc(2024, 12, 30, 12, 0, 0);
}

// Starts from benchDraft and overrides what the scale data needs. The remainder of n by 16 picks
// the problem: 3, 7, 11 and 15 have one, which makes one draft in four. Needs at least one line,
// since two of the cases touch the first or last.
InvoiceDraft scaleDraft(int n, int lines, const DateTime &now)
{
    InvoiceDraft d = benchDraft(n, lines, u"0.9"_s);
    d.id = draftId(n);
    d.receiver.name = u"شركة العميل رقم "_s + QString::number(n % kReceivers) + u" للتجارة والتوزيع والاستيراد والتصدير"_s;
    // Issued within the hour before now, so that an open draft is ready unless given a problem.
    d.dateTimeIssued = now.addSecs(-60 - (n % 3000));
    // Runs before the switch, because case 11 puts a different unit on the last line afterwards.
    for (LineDraft &l : d.lines) {
        l.itemType = ItemType::egs;
        l.unitType = u"EA"_s;
    }
    switch (n % 16) {
    case 3: // a missing name
        d.receiver.name.clear();
        break;
    case 7: // ahead of now by less than the five minutes allowed, then by more: both depend on the time
        // n = 7 is issued 240 seconds ahead, n = 23 is 420 + 23 = 443 seconds ahead. As now
        // approaches and passes these times the outcome of a check can change.
        d.dateTimeIssued = now.addSecs(n % 32 == 7 ? 240 : 420 + n % 600);
        break;
    case 11: // several problems in the lines
        d.lines.first().description.clear();
        d.lines.last().unitType = u"??"_s;
        break;
    case 15: // an individual over the threshold, without an id
        // Replaces the whole receiver, including the name set above.
        d.receiver = PartyDraft{PartyType::person, {}, u"مشترٍ"_s, AddressDraft{}};
        d.lines.first().unitPrice = Decimal(1'250'000);
        break;
    default:
        break;
    }
    return d;
}

DocumentSummary cachedSummary(const QString &env, int i, int count, const DateTime &now)
{
    DocumentSummary s;
    // For env "none" and i = 35 this is NONZ, filled with X on the left to 26 characters. Two
    // environments with the same first three letters would get the same uuids.
    s.uuid = QString(env.left(3).toUpper() + QString::number(i, 36).toUpper()).rightJustified(26, u'X');
    // Ten consecutive documents share a submission: 0 to 9 the first, 10 to 19 the next.
    s.submissionUUID = u"SUB"_s + QString::number(i / 10).rightJustified(23, u'0');
    // The padding alone is ambiguous, as 7 and 77 both give twenty sevens; the uuid in front keeps
    // the long ids distinct.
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
    // The last document, i = count - 1, falls 900 seconds before now. The cast makes the product
    // 64-bit, so a large count does not overflow int.
    s.dateTimeReceived = now.addSecs(-std::int64_t(count - i) * 900);
    s.dateTimeIssued = s.dateTimeReceived->addSecs(-3600);
    s.totalSales = Decimal::fromUnscaled(1'000'000 + 37 * i, 5);
    s.totalDiscount = Decimal::fromUnscaled(i % 7, 0);
    s.netAmount = *s.totalSales;
    s.total = Decimal::fromUnscaled(1'140'000 + 42 * i, 5);
    s.status = i % 50 == 0 ? DocumentStatus::invalid : DocumentStatus::valid;
    s.createdByUserId = u"user@example.com"_s;
    return s;
}

// Opens no transaction itself: the rows belong to whatever the caller's session is in.
void insertCachedSummaries(SqlSession &session, const QString &env, int count, const DateTime &now)
{
    // The statement of the repository's search: the authority that would answer it is not at hand.
    const QString insert =
        u"INSERT INTO cached_documents (env, uuid, internal_id, status, type_name, issuer_id, issuer_name, "
        "receiver_id, receiver_name, date_time_issued, date_time_received, summary_json, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;
    const QString at = dateTimeToSql(now);
    for (int i = 0; i < count; ++i) {
        const DocumentSummary s = cachedSummary(env, i, count, now);
        // The values must stay in the order of the columns above. Both dates are dereferenced
        // without a test, relying on cachedSummary to set them. The JSON holds the full summary
        // beside the columns.
        session.execute(insert, {env, s.uuid, s.internalId, valueName(s.status), s.typeName, s.issuerId, s.issuerName,
                                 s.receiverId, s.receiverName, *s.dateTimeIssued, *s.dateTimeReceived,
                                 LocalCodecs::summaryToJson(s), at});
    }
}

Product scaleProduct(int i)
{
    Product p;
    p.id = u"p"_s + QString::number(i);
    p.itemCode = u"EG-100200300-"_s + QString::number(i);
    p.internalCode = u"SKU-"_s + QString::number(i).rightJustified(5, u'0');
    p.nameEn = u"Item "_s + QString::number(i);
    p.nameAr = u"صنف رقم "_s + QString::number(i) + u" من إنتاج مصانع المثال للصناعات الغذائية"_s;
    p.unitType = u"EA"_s;
    // The price rises by 0.37 with each product: 10.00 for i = 0, 10.37 for i = 1.
    p.unitPrice = Decimal::fromUnscaled(1000 + 37 * i, 2);
    p.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    p.onTill = i < 500;
    if (i % 10 == 0) {
        // The small variant carries no price of its own; the large one costs 10.00 more than the
        // product, so 23.70 against 13.70 for i = 10.
        p.variants = {ProductVariant{p.id + u"-s"_s, u"Small"_s, u"صغير"_s, std::nullopt},
                      ProductVariant{p.id + u"-l"_s, u"Large"_s, u"كبير"_s, Decimal::fromUnscaled(2000 + 37 * i, 2)}};
    }
    return p;
}

// Both repositories share the same pos object, and credentials stay in memory instead of a lasting
// store.
OfflineReceipts offlineReceipts(const std::shared_ptr<AppDatabase> &db, const EtaEnvironment &environment)
{
    OfflineReceipts made;
    made.pos = PosRepositoryImpl::create(db, CredentialStore(std::make_shared<InMemorySecureStore>()), environment);
    made.receipts = ReceiptRepositoryImpl::create(db, environment, made.pos,
                                                  [](QString) -> QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> {
                                                      // The co_return makes the lambda a coroutine, as its
                                                      // Task type requires; the client it yields is an
                                                      // empty pointer.
                                                      co_return std::shared_ptr<EtaReceiptApiClient>();
                                                  });
    return made;
}

// Each stage is skipped when its size is 0. The draft stage has no such test, as its loop then
// does nothing.
ScaleData fillScaleData(const std::shared_ptr<AppDatabase> &db, const ScaleSizes &sizes)
{
    ScaleData data;
    data.now = scaleNow();
    // Tens of thousands of commits: without waiting for the disk on each, as on a memory file
    // system; the connection's setting is put back at the end.
    const std::int64_t synchronous = runTask(db->selectInteger(u"PRAGMA synchronous"_s)).value_or(2);
    runTask(db->execute(u"PRAGMA synchronous = OFF"_s));
    const DateTime yearAgo = data.now.addSecs(-kYearSecs);

    // Drafts: the oldest first, each batch saved a little later, so that the newest are the open ones.
    {
        ManualClock clock(yearAgo);
        DraftRepositoryImpl drafts(*db, clock);
        // 20,000 drafts give 31,536,000 / (40 + 3) = 733,395 seconds, about eight and a half days
        // a batch. The 3 leaves room for the part batches at the end of each status, so the clock
        // stays short of now, and keeps the divisor above zero.
        const std::int64_t step = kYearSecs / (sizes.drafts / kDraftBatch + 3);
        QList<DraftToSave> batch;
        bool batchOpen = false;
        // Saves the gathered drafts under the status they were gathered for, then moves the clock.
        // An empty batch returns early, so a change of status before the first draft costs
        // nothing.
        const auto save = [&] {
            if (batch.isEmpty())
                return;
            runTask(drafts.saveWithStatus(data.environmentKey, batch,
                                          batchOpen ? DraftStatus::draft : DraftStatus::submitted));
            batch.clear();
            clock.advance(std::chrono::seconds(step));
        };
        for (int n = sizes.drafts - 1; n >= 0; --n) {
            const bool open = n < sizes.openDrafts;
            // A batch has one status for all its drafts, so it is closed when the status changes
            // as well as when it is full. batchOpen may only be updated after this save, which
            // still needs the old value.
            if (open != batchOpen || batch.size() == kDraftBatch)
                save();
            batchOpen = open;
            batch.append(DraftToSave{scaleDraft(n, sizes.linesPerDraft, data.now), u"1234.50"_s});
            // Ids are added in saving order, so the newest draft, number 0, comes last in the
            // list.
            if (open)
                data.openDraftIds.append(batch.last().draft.id);
        }
        // The last batch has no following draft to trigger its save.
        save();
    }

    if (sizes.submissions > 0) {
        ManualClock clock(data.now);
        SubmissionRepositoryImpl submissions(*db, nullptr, clock);
        // At least 1, because it divides in the remainder below even when no draft is submitted.
        const int submitted = std::max(1, sizes.drafts - sizes.openDrafts);
        for (int i = 0; i < sizes.submissions; ++i) {
            LocalSubmission s;
            s.id = u"sub-"_s + QString::number(i).rightJustified(6, u'0');
            s.submissionId = u"SUBMISSION"_s + QString::number(i).rightJustified(16, u'0');
            s.environmentKey = data.environmentKey;
            // With 10,000 submissions they lie 3,153 seconds apart, the first almost a year back
            // and the last 3,153 seconds before now.
            s.submittedAt = data.now.addSecs(-std::int64_t(sizes.submissions - i) * (kYearSecs / sizes.submissions));
            s.overallStatus = i % 97 == 0 ? SubmissionStatus::partiallyValid : SubmissionStatus::valid;
            s.lastCheckedAt = s.submittedAt.addSecs(30);
            for (int d = 0; d < 2; ++d) {
                // Takes the submitted drafts in pairs and wraps round. With the year's sizes,
                // submission 0 has drafts 10000 and 10001, and submission 5000 starts again at
                // 10000.
                const int draft = sizes.openDrafts + (2 * i + d) % submitted;
                LocalSubmissionDocument doc;
                doc.internalId = u"INV-"_s + QString::number(draft).rightJustified(6, u'0');
                // Must use the same 97 as the overall status above: a partially valid submission
                // is one whose second document was refused. A refused document gets no uuid or
                // long id.
                const bool refused = i % 97 == 0 && d == 1;
                doc.state = refused ? LocalDocumentState::notAccepted : LocalDocumentState::valid;
                if (!refused) {
                    // Numbered by position among all documents, not by draft, so a draft submitted
                    // twice still gets two different uuids.
                    doc.uuid = u"UUID"_s + QString::number(2 * i + d).rightJustified(22, u'0');
                    doc.longId = *doc.uuid + u"LONG"_s;
                }
                doc.draftId = draftId(draft);
                s.documents.append(doc);
            }
            runTask(submissions.saveLocal(s));
        }
    }

    if (sizes.cachedDocuments > 0) {
        // One transaction covers all the summaries, so they are committed together.
        runTask(db->transaction([&](SqlSession &s) {
            insertCachedSummaries(s, data.environmentKey, sizes.cachedDocuments, data.now);
            return 0;
        }));
    }

    if (sizes.receipts > 0) {
        const auto [pos, receipts] = offlineReceipts(db, data.receiptEnvironment);
        const CodeTables &tables = shippedCodeTables();
        const ReceiptDocumentBuilder builder(tables);
        const std::array<ReceiptDraft, 3> sales{draftOf(1), draftOf(3), draftOf(12)};
        const ReceiptCalculator calculator(tables);
        // The three sales are calculated once here and reused, so the loop below repeats only the
        // building and issuing.
        const std::array<CalculatedReceipt, 3> totals{calculator.calculate(sales[0]), calculator.calculate(sales[1]),
                                                      calculator.calculate(sales[2])};
        const std::array<PosProfile, 2> devices{profile(u"POS-0001"_s), profile(u"POS-0002"_s)};
        // Both devices are stored before any receipt is issued on them.
        for (const PosProfile &device : devices)
            runTask(pos->save(device));
        for (int i = 0; i < sizes.receipts; ++i) {
            const std::size_t sale = std::size_t(i % 3);
            const PosProfile &device = devices[std::size_t(i % 2)];
            // Adding 1 on both sides keeps each time strictly between yearAgo and now, in rising
            // order: 10,000 receipts lie 3,153 seconds apart.
            const DateTime issued = yearAgo.addSecs(std::int64_t(i + 1) * (kYearSecs / (sizes.receipts + 1)));
            runTask(receipts->issue(device,
                                    [&builder, &sales, &totals, &device, sale](const ReceiptIssue &facts) {
                                        return builder.issue(sales[sale], totals[sale], device, facts);
                                    },
                                    issued));
        }
    }

    if (sizes.products > 0) {
        // Stored under the receipts' environment, not the environmentKey the drafts use.
        CatalogRepositoryImpl catalog(*db, data.receiptEnvironment);
        QList<Product> products;
        products.reserve(sizes.products);
        for (int i = 0; i < sizes.products; ++i)
            products.append(scaleProduct(i));
        runTask(catalog.saveProducts(products));
    }
    runTask(db->execute(u"PRAGMA synchronous = "_s + QString::number(synchronous)));
    return data;
}

// Members are built in the order the struct declares them: the folder, the database in it, then
// its data. Destruction runs in reverse, so this reference to the database goes before the folder
// is deleted. Qt replaces the XXXXXX with characters that make the folder name unique.
ScaleFile::ScaleFile(const ScaleSizes &sizes)
    : dir(QDir(memoryFolder().isEmpty() ? QDir::tempPath() : memoryFolder()).filePath(QStringLiteral("ravlo-year-XXXXXX"))),
      db(std::make_shared<AppDatabase>(QDir(dir.path()).filePath(QStringLiteral("year.sqlite")))),
      data(fillScaleData(db, sizes))
{
}

} // namespace ravlo::bench
