// Every operation holds the repository (and so the database and the POS repository) through a
// shared_ptr for as long as it runs, and every step of a pass is awaited before the next starts.

#include "data/repositories/receipt_repository_impl.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/eta_dates.h"
#include "data/local/database/app_database.h"
#include "data/local/database/savepoints.h"
#include "data/local/json_text.h"
#include "data/remote/eta_receipt_api_client.h"
#include "data/repositories/pos_repository_impl.h"
#include "domain/receipts/receipt_hash.h"
#include "domain/receipts/receipt_reader.h"

#include <QHash>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo {

// One receipt of a batch: its text is turned into UTF-8 once, so the bytes that batches() counts
// against the size limit are the very bytes that submissionBody() joins.
struct ReceiptRepositoryImpl::Outgoing
{
    QString uuid;
    QByteArray json;
};

namespace {

Logger &receiptRepositoryLog()
{
    return Logger::get(u"Receipts");
}

// receiptFromRow() reads these columns by position, from env at 0 to from_cloud at 24. A new
// column belongs at the end, with its index added there; one put in the middle would shift all
// that follow.
const QString kReceiptColumns =
    u"env, uuid, pos_serial, sequence, receipt_number, type_code, date_time_issued, total_amount, currency, "
    "buyer_name, payment_method, previous_uuid, reference_uuid, reference_old_uuid, original_uuid, corrected_by, "
    "json, source, status, submission_id, errors_json, created_at, submitted_at, last_checked_at, from_cloud"_s;
// Ends inside the WHERE clause, so that a reader can append further conditions. The environment is
// therefore the first bound value of each statement made from it.
const QString kSelect = u"SELECT "_s + kReceiptColumns + u" FROM pos_receipts WHERE env = ?"_s;
// The sequence decides between receipts of the same second, since issue times are cut to whole
// seconds. The limit is bound last: 500 for the watched list, 100 for latest().
const QString kNewestReceipts = kSelect + u" ORDER BY date_time_issued DESC, sequence DESC LIMIT ?"_s;
const QString kByUuid = u" AND uuid = ?"_s;
const QString kDevice = u"SELECT serial, last_uuid, next_sequence FROM pos_devices WHERE env = ? AND serial = ?"_s;
// The environment's pending receipts in sending order, with only what sending reads of them.
const QString kSelectPending = u"SELECT uuid, pos_serial, reference_uuid, json, from_cloud FROM pos_receipts "
                               "WHERE env = ? AND status = ? ORDER BY pos_serial, sequence"_s;
// The answer's outcome of one receipt of a sent batch, by its exact UUID.
const QString kSettleRejected =
    u"UPDATE pos_receipts SET status = 'invalid', submission_id = ?, errors_json = ?, submitted_at = ?, "
    "last_checked_at = ? WHERE env = ? AND uuid = ?"_s;
// The status is bound because this also settles receipts that the answer left in doubt. Clearing
// the errors removes those of an earlier rejection, which would otherwise stay beside the new
// status.
const QString kSettleAccepted = u"UPDATE pos_receipts SET status = ?, submission_id = ?, long_id = ?, "
                                "errors_json = NULL, submitted_at = ? WHERE env = ? AND uuid = ?"_s;
// A receipt listed by a page of a followed submission, in any letter case; its long id only
// when the page gives one.
const QString kSettleListed =
    u"UPDATE pos_receipts SET status = ?, long_id = COALESCE(?, long_id), errors_json = ?, last_checked_at = ?, "
    "submission_id = COALESCE(submission_id, ?) WHERE env = ? AND lower(uuid) = ?"_s;
// One bound JSON array of UUIDs, whatever their number.
const QString kUuidIn = u" AND uuid IN (SELECT value FROM json_each(?))"_s;

QString name(LocalReceiptStatus status)
{
    return valueName(status);
}

// The text that kUuidIn expands again through json_each. An empty list becomes an empty array,
// which matches no row.
QString uuidArray(const QStringList &uuids)
{
    Json array = Json::array();
    for (const QString &uuid : uuids)
        array.push_back(uuid.toStdString());
    return jsonText(array);
}

// Null for no errors.
SqlValue errorsJson(const QList<ReceiptError> &errors)
{
    if (errors.isEmpty())
        return {};
    Json array = Json::array();
    for (const ReceiptError &error : errors)
        array.push_back(error.toJson());
    return jsonText(array);
}

// Reads stored errors as far as they can be read: missing text, text that is not JSON and JSON
// that is not an array give an empty list, and an element that does not fit is skipped while its
// neighbours are kept.
QList<ReceiptError> readErrors(const std::optional<QString> &text)
{
    QList<ReceiptError> errors;
    if (!text)
        return errors;
    const QByteArray bytes = text->toUtf8();
    // With exceptions switched off, the parser returns a discarded value for malformed text. That
    // value is not an array, so the next check covers both cases.
    const Json array = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!array.is_array())
        return errors;
    for (const Json &element : array) {
        if (!element.is_object())
            continue;
        try {
            errors.append(ReceiptError::fromJson(element));
        } catch (const std::exception &) {
            // A stored error of another shape is not worth losing the receipt over.
        }
    }
    return errors;
}

// A row of kSelectPending: a pending receipt as far as sending reads it. A pass reads every
// pending receipt, and decoding the dates and errors of each was work that sending never used.
LocalReceipt pendingFromRow(const SqlRow &row)
{
    // The status is set rather than read, since the query filters on it. What is not set here
    // keeps its default, so sending can use another field only once its column is in
    // kSelectPending and its index is here.
    LocalReceipt r;
    r.uuid = row.text(0);
    r.posSerial = row.text(1);
    r.referenceUuid = row.text(2);
    r.json = row.text(3);
    r.status = LocalReceiptStatus::pending;
    r.fromCloud = row.boolean(4);
    return r;
}

// The chain head of one device: the UUID that its next issued receipt names as the previous one,
// and the local number that receipt gets. An empty UUID means that the device has no chain yet.
struct DeviceRow
{
    QString serial;
    QString lastUuid;
    std::int64_t nextSequence = 1;
};

DeviceRow deviceFromRow(const SqlRow &row)
{
    return {row.text(0), row.text(1), row.integer(2)};
}

// The device row of the profile, created (inside the caller's transaction) when it is missing.
DeviceRow device(SqlSession &s, const QString &env, const PosProfile &profile, const DateTime &nowUtc)
{
    // The serial is trimmed for the lookup because writeDevice() returns and stores it trimmed.
    // With the blanks left on, an existing device would look missing.
    if (std::optional<DeviceRow> row = s.selectOne(kDevice, {env, profile.serial.trimmed()}, &deviceFromRow))
        return *row;
    // The row is read back rather than assumed, because writeDevice() takes the chain of a new row
    // from receipts already stored for the serial, so it need not start at sequence 1 with an
    // empty UUID.
    const QString serial = PosRepositoryImpl::writeDevice(s, env, profile, nowUtc);
    if (std::optional<DeviceRow> row = s.selectOne(kDevice, {env, serial}, &deviceFromRow))
        return *row;
    throw StorageFailure(u"The POS "_s + serial + u" was not stored"_s);
}

// An imported receipt must carry the lower-case UUID of its own text and an issue time. Text the
// hash cannot read counts as not verifying, so one bad receipt never stops a file.
bool verifies(const ParsedReceipt &r)
{
    // The cheap tests come first, so the text is hashed only for a receipt that has an issue time
    // and a UUID of the right form.
    if (!r.dateTimeIssued || !ReceiptHash::isCanonicalUuid(r.uuid))
        return false;
    try {
        return ReceiptHash::isValid(r.json, r.uuid);
    } catch (const RawJsonFormatError &) {
        return false;
    }
}

// A new pending row of a receipt's text and the facts read from it.
LocalReceipt newReceipt(const ParsedReceipt &parsed, const QString &env, std::int64_t sequence, const QString &serial,
                        ReceiptSource source, const DateTime &nowUtc)
{
    // Takes over the parsed facts without checking them; an import calls verifies() first. Without
    // an issue time the row would keep the default one, a case that verifies() has refused by
    // then.
    LocalReceipt r;
    r.uuid = parsed.uuid;
    r.env = env;
    r.posSerial = serial;
    r.sequence = sequence;
    r.receiptNumber = parsed.receiptNumber;
    r.typeCode = parsed.typeCode;
    if (parsed.dateTimeIssued)
        r.dateTimeIssued = parsed.dateTimeIssued->toUtc();
    r.totalText = parsed.totalAmount;
    r.currency = parsed.currency;
    r.json = parsed.json;
    r.source = source;
    r.status = LocalReceiptStatus::pending;
    r.createdAt = nowUtc;
    r.buyerName = parsed.buyerName;
    r.paymentMethod = code(parsed.draft.paymentMethod);
    r.previousUuid = parsed.previousUuid;
    r.referenceUuid = parsed.referenceUuid;
    r.referenceOldUuid = parsed.referenceOldUuid;
    return r;
}

// What an import found of one receipt, away from the caller's thread.
struct ImportCandidate
{
    enum class Outcome { badUuid, unknownPos, otherSeller, accepted };
    // Starts as a refusal, so a receipt counts as accepted only once check() has taken it through
    // all the tests.
    Outcome outcome = Outcome::badUuid;
    LocalReceipt row; // when accepted: all but the sequence and the device's serial
};

// The receipts of an import in issue order, checked in chunks on the thread pool while the
// transaction stores the chunks already checked. Owned by both, so either may end first.
struct ImportBatch
{
    // The number of receipts in one task. 600 receipts make the ranges 0 to 255, 256 to 511 and
    // 512 to 599, held as chunks 0, 1 and 2. The storing loop finds the chunk of a receipt by
    // dividing its position by this number, so both sides must use the same one.
    static constexpr qsizetype kChunk = 256;

    QList<ParsedReceipt> receipts;
    // Positions in receipts, sorted by issue time: candidates[i] is the result for
    // receipts[order[i]], not for receipts[i].
    std::vector<qsizetype> order;
    std::vector<ImportCandidate> candidates; // in issue order
    std::vector<QFuture<void>> chunks;
    QHash<QString, PosProfile> bySerial;
    QString env;
    DateTime now;

    // Runs on several pool threads at once over ranges that do not overlap. Each thread writes
    // only its own candidates and merely reads the other members. The const access matters: a
    // non-const index or find on a Qt container may detach it, which would be a write shared
    // between threads.
    void check(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i) {
            const ParsedReceipt &r = std::as_const(receipts)[order[i]];
            ImportCandidate &c = candidates[i];
            const auto profile = bySerial.constFind(r.posSerial);
            // The order of the tests decides what is reported: a receipt with a bad UUID and an
            // unknown serial counts as a bad UUID. The profile is dereferenced only after the test
            // that it was found.
            if (!verifies(r))
                c.outcome = ImportCandidate::Outcome::badUuid;
            else if (profile == bySerial.cend())
                c.outcome = ImportCandidate::Outcome::unknownPos;
            // Another taxpayer's receipts must never leave with this taxpayer's device login.
            else if (r.sellerRin.trimmed() != profile->rin.trimmed())
                c.outcome = ImportCandidate::Outcome::otherSeller;
            else {
                c.outcome = ImportCandidate::Outcome::accepted;
                // The sequence 0 and the empty serial are placeholders. Both depend on the device
                // row and on the receipts stored before this one, which only the transaction
                // knows.
                c.row = newReceipt(r, env, 0, QString(), ReceiptSource::imported, now);
            }
        }
    }
};

// The counterpart of newReceipt() for a document built here. The UUID, the issue time and the
// total come from the document itself, the remaining descriptive fields from its facts. Only a
// correction passes an original UUID.
LocalReceipt fromDocument(const IssuedReceiptDocument &document, const QString &env, std::int64_t sequence,
                          const QString &serial, ReceiptSource source, const DateTime &nowUtc,
                          std::optional<QString> originalUuid = std::nullopt)
{
    // The builder hands its facts over; reading its text back would give the same, at the cost of
    // a parse.
    const ReceiptFacts facts =
        document.facts ? *document.facts : ReceiptFacts::of(ReceiptReader::parse(document.json));
    LocalReceipt r;
    r.uuid = document.uuid;
    r.env = env;
    r.posSerial = serial;
    r.sequence = sequence;
    r.receiptNumber = facts.receiptNumber;
    r.typeCode = facts.typeCode;
    r.dateTimeIssued = document.dateTimeIssued.toUtc();
    r.totalText = document.totalAmount;
    r.currency = facts.currency;
    r.json = document.json;
    r.source = source;
    r.status = LocalReceiptStatus::pending;
    r.createdAt = nowUtc;
    r.buyerName = facts.buyerName;
    r.paymentMethod = code(facts.paymentMethod);
    r.previousUuid = facts.previousUuid;
    r.referenceUuid = facts.referenceUuid;
    r.referenceOldUuid = facts.referenceOldUuid;
    r.originalUuid = std::move(originalUuid);
    return r;
}

// The text is made once, so that every insert finds its prepared statement without building it.
const QString kInsertReceipt =
    u"INSERT INTO \"pos_receipts\" (\"env\", \"uuid\", \"pos_serial\", \"sequence\", \"receipt_number\", "
    "\"type_code\", \"date_time_issued\", \"total_amount\", \"currency\", \"buyer_name\", \"payment_method\", "
    "\"previous_uuid\", \"reference_uuid\", \"reference_old_uuid\", \"original_uuid\", \"json\", \"source\", "
    "\"status\", \"created_at\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s;

// The values stand in the order of the 19 columns of kInsertReceipt. Columns it does not name,
// such as the submission, the errors and corrected_by, take the table's defaults and are filled by
// later updates.
void insertReceipt(SqlSession &s, const LocalReceipt &r)
{
    s.execute(kInsertReceipt, {r.env, r.uuid, r.posSerial, r.sequence, r.receiptNumber, r.typeCode, r.dateTimeIssued,
                               r.totalText, r.currency, r.buyerName, r.paymentMethod, r.previousUuid, r.referenceUuid,
                               r.referenceOldUuid, r.originalUuid, r.json, valueName(r.source), name(r.status),
                               r.createdAt});
}

// Turns the authority's status into the local one. Submitted and unknown both become submitted:
// the authority has the receipt but has not decided, so it stays open for refresh(). The local
// unknown is kept for receipts that it may not have at all. Without a default label, the compiler
// can point out a status added later.
LocalReceiptStatus settledStatus(EtaReceiptStatus status)
{
    switch (status) {
    case EtaReceiptStatus::valid:
        return LocalReceiptStatus::valid;
    case EtaReceiptStatus::invalid:
        return LocalReceiptStatus::invalid;
    case EtaReceiptStatus::cancelled:
        return LocalReceiptStatus::cancelled;
    case EtaReceiptStatus::submitted:
    case EtaReceiptStatus::unknown:
        break;
    }
    return LocalReceiptStatus::submitted;
}

} // namespace

std::shared_ptr<ReceiptRepositoryImpl> ReceiptRepositoryImpl::create(std::shared_ptr<AppDatabase> db,
                                                                     EtaEnvironment environment,
                                                                     std::shared_ptr<PosRepository> pos,
                                                                     ReceiptClientLookup clientFor, Options options)
{
    return std::shared_ptr<ReceiptRepositoryImpl>(new ReceiptRepositoryImpl(
        std::move(db), std::move(environment), std::move(pos), std::move(clientFor), options));
}

// m_env is derived from the member m_environment, as the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so m_environment must stay declared
// before m_env.
ReceiptRepositoryImpl::ReceiptRepositoryImpl(std::shared_ptr<AppDatabase> db, EtaEnvironment environment,
                                             std::shared_ptr<PosRepository> pos, ReceiptClientLookup clientFor,
                                             Options options)
    : m_db(std::move(db)), m_environment(std::move(environment)), m_env(m_environment.storageKey()),
      m_pos(std::move(pos)), m_clientFor(std::move(clientFor)), m_options(options)
{
}

// Makes the number printed on a receipt from its sequence. Without a prefix, serial POS1 and
// sequence 42 give POS1-000042; with the prefix A, sequence 1234567 gives A1234567, since the
// padding lengthens short numbers but does not cut long ones.
QString ReceiptRepositoryImpl::receiptNumberFor(const PosProfile &profile, std::int64_t sequence)
{
    QString base = profile.receiptNumberPrefix.trimmed();
    if (base.isEmpty())
        base = profile.serial.trimmed() + u'-';
    const QString number = base + QString::number(sequence).rightJustified(6, u'0');
    // The right end is kept because it holds the digits that tell the receipts of a device apart.
    // Cutting the other end could give many receipts the same number.
    return number.size() > 50 ? number.right(50) : number;
}

// Joins the receipt texts byte for byte. They are not parsed and written again, because a
// receipt's UUID is a hash checked against its text, and another way of writing the same JSON
// could stop matching it.
QByteArray ReceiptRepositoryImpl::submissionBody(const QList<QByteArray> &jsonTexts)
{
    // 13 bytes for the opening part and 2 for the closing one. Each text adds its length and a
    // comma, one comma more than is needed: two texts of 10 bytes reserve 37 bytes and fill 36.
    // batches() counts in the same way, so the two belong together.
    qsizetype size = 15;
    for (const QByteArray &json : jsonTexts)
        size += json.size() + 1;
    QByteArray body;
    body.reserve(size);
    body.append("{\"receipts\":[");
    for (qsizetype i = 0; i < jsonTexts.size(); ++i) {
        if (i > 0)
            body.append(',');
        body.append(jsonTexts[i]);
    }
    body.append("]}");
    return body;
}

// The indexes are the positions in kReceiptColumns. Columns that may be null are read into
// optionals, so a receipt that was not corrected, submitted or checked differs from one with an
// empty value.
LocalReceipt ReceiptRepositoryImpl::receiptFromRow(const SqlRow &row)
{
    LocalReceipt r;
    r.env = row.text(0);
    r.uuid = row.text(1);
    r.posSerial = row.text(2);
    r.sequence = row.integer(3);
    r.receiptNumber = row.text(4);
    r.typeCode = row.text(5);
    r.dateTimeIssued = row.dateTime(6);
    r.totalText = row.text(7);
    r.currency = row.text(8);
    r.buyerName = row.text(9);
    r.paymentMethod = row.text(10);
    r.previousUuid = row.text(11);
    r.referenceUuid = row.text(12);
    r.referenceOldUuid = row.text(13);
    r.originalUuid = row.optText(14);
    r.correctedBy = row.optText(15);
    r.json = row.text(16);
    r.source = parseReceiptSource(row.text(17));
    r.status = parseLocalReceiptStatus(row.text(18));
    r.submissionId = row.optText(19);
    r.errors = readErrors(row.optText(20));
    r.createdAt = row.dateTime(21);
    r.submittedAt = row.optDateTime(22);
    r.lastCheckedAt = row.optDateTime(23);
    r.fromCloud = row.boolean(24);
    return r;
}

namespace {

// The steps of one issue, inside its transaction: the device's chain head, the number, the
// document and its row, the new chain head.
LocalReceipt issueIn(SqlSession &s, const QString &env, const ReceiptToIssue &receipt, const DateTime &now)
{
    const PosProfile &profile = receipt.profile;
    // The caller's time goes before the clock's and is cut to whole seconds, so 10:15:30.750
    // becomes 10:15:30. The creation time of the row stays the uncut clock time.
    const DateTime issueTime = truncateToSeconds(receipt.issuedAt.value_or(now).toUtc());
    const DeviceRow row = device(s, env, profile, now);
    const std::int64_t sequence = row.nextSequence;
    // A number given by the caller replaces the made one, but the sequence is used up all the
    // same. The device's last UUID becomes the receipt's previous one. The empty last field is
    // where issueCorrection() names the receipt being replaced.
    const ReceiptIssue facts{issueTime, receipt.receiptNumber.value_or(ReceiptRepositoryImpl::receiptNumberFor(profile, sequence)),
                             row.lastUuid, QString()};
    // The builder runs inside the transaction, between reading the chain head and moving it, so no
    // other issue can take the same head meanwhile. If it throws, no receipt has been inserted and
    // the head has not moved.
    const IssuedReceiptDocument document = receipt.build(facts);
    LocalReceipt stored = fromDocument(document, env, sequence, row.serial, ReceiptSource::issued, now);
    insertReceipt(s, stored);
    // With sequence 7 and last UUID A, the new receipt B is stored as number 7 with A before it,
    // and the device then holds 8 and B. This must commit together with the insert: a head left
    // behind would give two receipts the same predecessor.
    s.update(AppDatabase::posDevices(),
             {{u"last_uuid"_s, document.uuid}, {u"next_sequence"_s, sequence + 1}, {u"updated_at"_s, now}},
             u"env = ? AND serial = ?"_s, {env, row.serial});
    return stored;
}

} // namespace

QCoro::Task<LocalReceipt> ReceiptRepositoryImpl::issue(PosProfile profile, ReceiptBuild build,
                                                       std::optional<DateTime> issuedAt,
                                                       std::optional<QString> receiptNumber)
{
    auto self = shared_from_this();
    // The time is read before the database gets to the work, so a wait for other transactions does
    // not move the receipt's time.
    const DateTime now = m_options.clock->nowUtc();
    auto task = m_db->transaction([env = m_env, receipt = ReceiptToIssue{std::move(profile), std::move(build),
                                                                         std::move(issuedAt), std::move(receiptNumber)},
                                   now](SqlSession &s) { return issueIn(s, env, receipt, now); });
    co_return co_await task;
}

// Issues many receipts and reports each by its position: outcome i belongs to receipt i and holds
// either the stored receipt or the exception that stopped it. The list can be shorter than the
// input, when a failure ends the run early.
QCoro::Task<QList<ReceiptIssued>> ReceiptRepositoryImpl::issueEach(QList<ReceiptToIssue> receipts)
{
    auto self = shared_from_this();
    // One job of the worker and one transaction, each receipt in a savepoint of its own: a receipt
    // that fails leaves nothing of itself, and the watchers of the receipts run once, after the
    // one commit.
    auto task = m_db->run([env = m_env, receipts = std::move(receipts), clock = m_options.clock](SqlSession &session) {
        return session.unmapped([&](SqlSession &s) {
            QList<ReceiptIssued> outcomes;
            outcomes.reserve(receipts.size());
            s.transaction([&](SqlSession &t) {
                Savepoints rows(t);
                for (const ReceiptToIssue &receipt : receipts) {
                    try {
                        // Read anew for each receipt, so in a long run those without a time of
                        // their own get the time of their own turn and not that of the first.
                        const DateTime now = clock->nowUtc();
                        outcomes.append(
                            ReceiptIssued{rows.run([&](SqlSession &r) { return issueIn(r, env, receipt, now); }), {}});
                    } catch (...) {
                        outcomes.append(ReceiptIssued{std::nullopt, std::current_exception()});
                        // An ordinary failure costs one receipt and the loop goes on to the next.
                        // If the savepoints are lost, or the failure is one that ends issuing, the
                        // rest are not tried: when that happens at the third of five receipts, the
                        // list ends with three outcomes.
                        if (rows.lost() || endsIssuing(outcomes.last().failure))
                            break;
                    }
                }
                // Thrown out of the transaction's body, so that the call fails as a whole rather
                // than commit and report receipts as issued after their savepoints were lost.
                if (rows.lost())
                    std::rethrow_exception(rows.lost());
            });
            return outcomes;
        });
    });
    co_return co_await task;
}

// Issues a replacement that takes the place of an earlier receipt. It keeps that receipt's issue
// time, number, previous UUID and source, and gets a UUID and a sequence of its own. The new row,
// the mark on the old one and the device's sequence are written in one transaction.
QCoro::Task<LocalReceipt> ReceiptRepositoryImpl::issueCorrection(LocalReceipt corrected, ReceiptBuild build)
{
    auto self = shared_from_this();
    const DateTime now = m_options.clock->nowUtc();
    auto task = m_db->transaction([env = m_env, corrected = std::move(corrected), build = std::move(build),
                                   now](SqlSession &s) {
        // A correction is of a receipt this device issued: its row exists.
        const std::optional<DeviceRow> found = s.selectOne(kDevice, {env, corrected.posSerial}, &deviceFromRow);
        // Unlike issueIn(), this creates no device row: one made now would say nothing of the
        // chain in which the corrected receipt stands.
        if (!found)
            throw NotConfiguredFailure::instance();
        const DeviceRow row = *found;
        const std::int64_t sequence = row.nextSequence;
        // Corrections of corrections lead back to the first receipt: if A was corrected by B and B
        // is now corrected by C, C names A as its original, while the mark below goes on B.
        const QString original = corrected.originalUuid.value_or(corrected.uuid);
        const ReceiptIssue facts{corrected.dateTimeIssued, corrected.receiptNumber, corrected.previousUuid, original};
        const IssuedReceiptDocument document = build(facts);
        LocalReceipt receipt =
            fromDocument(document, env, sequence, row.serial, corrected.source, now, original);
        insertReceipt(s, receipt);
        // returnsOf() leaves out rows with this mark, so a return that was replaced is not listed
        // beside its replacement.
        s.update(AppDatabase::posReceipts(), {{u"corrected_by"_s, document.uuid}}, u"env = ? AND uuid = ?"_s,
                 {env, corrected.uuid});
        // Only the sequence moves on. The last UUID stays, because the correction reuses the
        // previous UUID of the receipt it replaces and so does not extend the chain at its end.
        s.update(AppDatabase::posDevices(), {{u"next_sequence"_s, sequence + 1}}, u"env = ? AND serial = ?"_s,
                 {env, row.serial});
        return receipt;
    });
    co_return co_await task;
}

QCoro::Task<std::optional<LocalReceipt>> ReceiptRepositoryImpl::find(QString uuid)
{
    auto self = shared_from_this();
    // A UUID of another form, such as one in upper case, is answered with none and without a
    // query.
    if (!ReceiptHash::isCanonicalUuid(uuid))
        co_return std::nullopt;
    SqlArgs args{m_env, uuid};
    auto task = m_db->selectOne(kSelect + kByUuid, std::move(args), &receiptFromRow);
    co_return co_await task;
}

WatchStream<QList<LocalReceipt>> ReceiptRepositoryImpl::watch()
{
    // Bounded so that each change reads at most 500 rows again, however many receipts are stored.
    return m_db->watch(kNewestReceipts, {m_env, 500}, &receiptFromRow);
}

QCoro::Task<QList<LocalReceipt>> ReceiptRepositoryImpl::latest()
{
    auto self = shared_from_this();
    SqlArgs args{m_env, 100};
    auto task = m_db->select(kNewestReceipts, std::move(args), &receiptFromRow);
    co_return co_await task;
}

// Both ends are included, so a receipt issued exactly at either limit is listed, oldest first. The
// limits are turned into UTC because the issue times are stored in UTC.
QCoro::Task<QList<LocalReceipt>> ReceiptRepositoryImpl::issuedBetween(DateTime from, DateTime to)
{
    auto self = shared_from_this();
    SqlArgs args{m_env, from.toUtc(), to.toUtc()};
    auto task = m_db->select(
        kSelect + u" AND date_time_issued BETWEEN ? AND ? ORDER BY date_time_issued, sequence"_s, std::move(args),
        &receiptFromRow);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> ReceiptRepositoryImpl::receiptNumbers(QString serial)
{
    auto self = shared_from_this();
    SqlArgs args{m_env, serial};
    auto task = m_db->select(u"SELECT receipt_number FROM pos_receipts WHERE env = ? AND pos_serial = ?"_s,
                             std::move(args), [](const SqlRow &row) { return row.text(0); });
    // A correction carries the number of the receipt it replaces, so the rows may repeat a number;
    // the set holds it once. Receipts of any status count, rejected ones too.
    const QList<QString> numbers = co_await task;
    co_return QSet<QString>(numbers.begin(), numbers.end());
}

// Finds the receipts that name the sale as their reference, whatever their status, so a caller
// that wants only valid returns has to look at that itself.
QCoro::Task<QList<LocalReceipt>> ReceiptRepositoryImpl::returnsOf(QString saleUuid)
{
    auto self = shared_from_this();
    if (!ReceiptHash::isCanonicalUuid(saleUuid))
        co_return QList<LocalReceipt>();
    SqlArgs args{m_env, saleUuid};
    auto task = m_db->select(kSelect + u" AND reference_uuid = ? AND corrected_by IS NULL"_s, std::move(args),
                             &receiptFromRow);
    co_return co_await task;
}

// Puts a receipt back among the pending ones without sending it; the next submitPending() does
// that. The old errors go, while the submission ID and the times stay until a later answer
// replaces them. A UUID that is not stored changes nothing.
QCoro::Task<> ReceiptRepositoryImpl::resubmit(QString uuid)
{
    auto self = shared_from_this();
    if (!ReceiptHash::isCanonicalUuid(uuid))
        co_return;
    auto task = m_db->run([env = m_env, uuid](SqlSession &s) {
        return s.update(AppDatabase::posReceipts(),
                        {{u"status"_s, name(LocalReceiptStatus::pending)}, {u"errors_json"_s, SqlValue()}},
                        u"env = ? AND uuid = ?"_s, {env, uuid});
    });
    co_await task;
}

// ---- Sending and refresh ----

QCoro::Task<std::optional<QString>> ReceiptRepositoryImpl::thisPos()
{
    auto self = shared_from_this();
    auto task = m_pos->profiles();
    const QList<PosProfile> profiles = co_await task;
    // The first profile marked as this device decides. With none marked the answer is none, and
    // LocalReceipt::handledHere() is asked with that.
    for (const PosProfile &profile : profiles) {
        if (profile.thisDevice)
            co_return QString(profile.serial);
    }
    co_return std::nullopt;
}

// Cuts a device's receipts before the first one whose referenced sale is still undecided. All that
// follow wait too, since the list is in sequence order and skipping one would send later receipts
// ahead of it. Of A, a return B of a sale still submitted, and C, only A goes out.
QCoro::Task<QList<LocalReceipt>> ReceiptRepositoryImpl::sendable(QList<LocalReceipt> receipts)
{
    auto self = shared_from_this();
    QSet<QString> inList;
    for (const LocalReceipt &r : receipts)
        inList.insert(r.uuid);
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        const QString reference = receipts[i].referenceUuid;
        if (reference.isEmpty())
            continue;
        std::optional<LocalReceiptStatus> saleStatus;
        if (inList.contains(reference)) {
            // A sale in the same list counts as pending even when it stands before its return,
            // because sending it in this pass does not yet settle it. The return waits for a later
            // pass.
            saleStatus = LocalReceiptStatus::pending;
        } else {
            auto lookup = find(reference);
            if (const std::optional<LocalReceipt> sale = co_await lookup)
                saleStatus = sale->status;
        }
        // A sale that is not stored here has no status and holds nothing back. Neither does one
        // already found valid, invalid or cancelled, since waiting longer would not change its
        // outcome.
        const bool holds = saleStatus
                           && (*saleStatus == LocalReceiptStatus::pending || *saleStatus == LocalReceiptStatus::submitting
                               || *saleStatus == LocalReceiptStatus::submitted
                               || *saleStatus == LocalReceiptStatus::unknown);
        if (holds) {
            receiptRepositoryLog().info(u"Holding "_s + QString::number(receipts.size() - i) + u" receipts of "_s
                          + receipts[i].posSerial + u" until ETA validates sale "_s + reference);
            co_return receipts.first(i);
        }
    }
    co_return receipts;
}

// Fills batches in order, starting a new one when the next receipt would pass the limit of
// receipts or of bytes. With a limit of 100 bytes and three texts of 40, the count goes 15, 56,
// 97; the third would make 138 and so opens a second batch.
QList<ReceiptRepositoryImpl::Batch> ReceiptRepositoryImpl::batches(const QList<LocalReceipt> &receipts) const
{
    QList<Batch> result;
    Batch current;
    qsizetype count = 15;
    for (const LocalReceipt &r : receipts) {
        QByteArray json = r.json.toUtf8();
        const qsizetype size = json.size() + 1;
        // The test for an empty batch comes first so that a receipt larger than the whole byte
        // limit still goes out, in a batch of its own, and no empty batch is made before it.
        if (!current.isEmpty()
            && (current.size() >= m_options.maxBatchReceipts || count + size > m_options.maxBatchBytes)) {
            result.append(std::move(current));
            // A list that was moved from has no promised content, so it is given a fresh value
            // before it is filled again.
            current = {};
            count = 15;
        }
        current.append({r.uuid, std::move(json)});
        count += size;
    }
    if (!current.isEmpty())
        result.append(std::move(current));
    return result;
}

// Sets one status on a whole batch in a single statement. Without a time, the stored submission
// time is left as it is, which is what marking as submitting and returning to pending need.
QCoro::Task<> ReceiptRepositoryImpl::setStatus(QStringList uuids, LocalReceiptStatus status,
                                               std::optional<DateTime> submittedAt)
{
    auto self = shared_from_this();
    RowValues values{{u"status"_s, name(status)}};
    if (submittedAt)
        values.append({u"submitted_at"_s, *submittedAt});
    auto task = m_db->run([env = m_env, values, uuids = uuidArray(uuids)](SqlSession &s) {
        return s.update(AppDatabase::posReceipts(), values, u"env = ?"_s + kUuidIn, {env, uuids});
    });
    co_await task;
}

// One sending pass: settle what an earlier pass left, read the pending receipts, group them by
// device, then send each device's batches one after another. The reports of all batches are added
// into one.
QCoro::Task<ReceiptSubmitReport> ReceiptRepositoryImpl::submitPending()
{
    auto self = shared_from_this();
    // Before anything is sent: sending first kept them unsettled for as long as sending took, and
    // those the authority lacks go out with this pass.
    auto settling = settleInterrupted();
    // This has to finish before the pending receipts are read: what it returns to pending is then
    // found by the query below.
    co_await settling;
    SqlArgs args{m_env, name(LocalReceiptStatus::pending)};
    auto read = m_db->select(kSelectPending, std::move(args), &pendingFromRow);
    const QList<LocalReceipt> pending = co_await read;
    auto readPos = thisPos();
    const std::optional<QString> here = co_await readPos;

    QList<std::pair<QString, QList<LocalReceipt>>> devices;
    for (const LocalReceipt &r : pending) {
        if (!r.handledHere(here))
            continue;
        // The query sorts by serial, so the receipts of a device stand together and comparing with
        // the last group is enough. Without that order, one device would be split into several
        // groups.
        if (devices.isEmpty() || devices.last().first != r.posSerial)
            devices.append({r.posSerial, {}});
        devices.last().second.append(r);
    }

    ReceiptSubmitReport report;
    for (const auto &[serial, receipts] : devices) {
        auto lookup = m_clientFor(serial);
        std::shared_ptr<EtaReceiptApiClient> client = co_await lookup;
        // A device without a client is named in the report and its receipts stay pending. The
        // other devices are still served.
        if (!client) {
            ReceiptSubmitReport missing;
            missing.missingCredentials.append(serial);
            report = report + missing;
            continue;
        }
        auto cut = sendable(receipts);
        const QList<LocalReceipt> toSend = co_await cut;
        QList<Batch> parts = batches(toSend);
        for (Batch &batch : parts) {
            auto send = submitBatch(client, serial, std::move(batch));
            const ReceiptSubmitReport part = co_await send;
            report = report + part;
            // Only this device stops: its later batches follow the failed one in sequence and
            // would go out ahead of it. The next device goes on. A batch that was answered with
            // rejections carries no failure and does not stop the loop.
            if (part.failure)
                break;
        }
    }
    co_return report;
}

// Sends one batch and records what became of it. An answer is settled receipt by receipt; a
// failure is settled for the batch as a whole, by whether the authority may have taken it. Both
// ways leave no receipt submitting, unless the pass is cut off in between.
QCoro::Task<ReceiptSubmitReport> ReceiptRepositoryImpl::submitBatch(std::shared_ptr<EtaReceiptApiClient> client,
                                                                    QString serial, Batch batch)
{
    auto self = shared_from_this();
    QStringList uuids;
    QList<QByteArray> texts;
    for (const Outgoing &o : batch) {
        uuids.append(o.uuid);
        texts.append(o.json);
    }
    const qsizetype size = batch.size();
    auto mark = setStatus(uuids, LocalReceiptStatus::submitting);
    // The mark must be stored before the request leaves. If the program stops during the request,
    // settleInterrupted() finds these receipts and asks about them; still pending, they would
    // simply be sent a second time.
    co_await mark;
    const QByteArray body = submissionBody(texts);
    const DateTime sent = m_options.clock->nowUtc();

    std::optional<ReceiptSubmissionResult> answer;
    std::exception_ptr failed;
    try {
        auto submit = client->submit(body);
        answer = co_await submit;
    } catch (const Failure &) {
        // Kept rather than handled here, because co_await is not allowed inside a catch block and
        // recording the outcome has to wait for the database.
        failed = std::current_exception();
    }

    ReceiptSubmitReport report;
    // The hashes below point into the lists of the answer, which must therefore stay unchanged
    // until the outcomes are made.
    if (answer) {
        // The authority may spell a UUID in upper case; ours are lower case.
        QHash<QString, const AcceptedReceipt *> accepted;
        for (const AcceptedReceipt &a : answer->accepted)
            accepted.insert(a.uuid.toLower(), &a);
        QHash<QString, const RejectedReceipt *> rejected;
        for (const RejectedReceipt &r : answer->rejected) {
            // A rejection without a UUID cannot be tied to a receipt. The one it was meant for
            // ends as unknown, unless the answer also lists it as accepted.
            if (r.uuid)
                rejected.insert(r.uuid->toLower(), &r);
        }
        const std::optional<QString> submissionId = answer->submissionId;
        // Bound once: every row of the batch takes the same texts.
        const SqlValue sentAt = sent;
        const SqlValue submission = submissionId;
        const SqlValue submittedText = name(LocalReceiptStatus::submitted);
        const SqlValue unknownText = name(LocalReceiptStatus::unknown);
        // Each outcome points to one of the two statement texts, which live as long as the
        // program, so the pointers still hold when the transaction runs later.
        QList<std::pair<const QString *, SqlArgs>> outcomes;
        outcomes.reserve(uuids.size());
        for (const QString &uuid : uuids) {
            const QString key = uuid.toLower();
            // Rejections are looked up first, so a receipt named in both lists counts as rejected.
            if (const auto it = rejected.constFind(key); it != rejected.constEnd()) {
                ++report.rejected;
                QList<ReceiptError> errors;
                if ((*it)->error)
                    errors.append(*(*it)->error);
                outcomes.append({&kSettleRejected, {submission, errorsJson(errors), sentAt, sentAt, m_env, uuid}});
                continue;
            }
            const auto it = accepted.constFind(key);
            const bool listed = it != accepted.constEnd();
            // Neither accepted nor rejected: the authority may or may not have it, so a refresh asks.
            ++(listed ? report.accepted : report.unknown);
            // A listed receipt counts as accepted in the report, but without a submission ID it is
            // stored as unknown: there would be no submission to follow, whereas refresh() asks
            // about unknown receipts one by one.
            const SqlValue &status = listed && submissionId ? submittedText : unknownText;
            outcomes.append(
                {&kSettleAccepted, {status, submission, listed ? (*it)->longId : std::nullopt, sentAt, m_env, uuid}});
        }
        // The receipts and their batch row are written together, so refresh() does not meet
        // receipts that name this submission while the row it polls is absent.
        auto record = m_db->transaction([env = m_env, outcomes = std::move(outcomes), submissionId, serial, size,
                                         sent](SqlSession &s) {
            for (const auto &[sql, args] : outcomes)
                s.execute(*sql, args);
            if (submissionId) {
                // The row is stored as in progress, the status refresh() looks for, and the serial
                // tells it which client to ask with. The count is of the whole batch, with the
                // rejected receipts in it.
                s.upsert(AppDatabase::receiptBatches(), {{u"env"_s, env},
                                                         {u"submission_id"_s, *submissionId},
                                                         {u"pos_serial"_s, serial},
                                                         {u"status"_s, valueName(ReceiptSubmissionStatus::inProgress)},
                                                         {u"receipt_count"_s, size},
                                                         {u"submitted_at"_s, sent}});
            }
        });
        co_await record;
        receiptRepositoryLog().info(u"Submitted "_s + QString::number(size) + u" receipts of "_s + serial + u": "_s
                      + QString::number(report.accepted) + u" accepted, "_s + QString::number(report.rejected)
                      + u" rejected ("_s + submissionId.value_or(u"no submission ID"_s) + u')');
        co_return report;
    }

    // Whether the authority may have taken the batch decides what becomes of its receipts.
    enum class Next { unknown, badStructure, retry } next = Next::retry;
    SqlValue badStructure;
    try {
        std::rethrow_exception(failed);
    } catch (const Failure &failure) {
        // After a timeout, a server failure or a report of a duplicate, the authority may already
        // hold the batch. Sending it again blindly could submit it twice, so its receipts become
        // unknown and are asked about first.
        const auto *network = dynamic_cast<const NetworkFailure *>(&failure);
        if ((network && network->problem() == NetworkProblem::timeout) || failure.kind() == Failure::Kind::server
            || failure.kind() == Failure::Kind::duplicateSubmission) {
            next = Next::unknown;
            receiptRepositoryLog().warning(u"Receipt submission outcome unknown: "_s + failure.toString());
        } else if (failure.kind() == Failure::Kind::requestRejected && failure.code() == u"BadStructure"_s) {
            next = Next::badStructure;
            const ReceiptError error{.code = u"BadStructure"_s,
                                     .message = failure.detail().value_or(failure.message())};
            badStructure = errorsJson({error});
        } else {
            receiptRepositoryLog().warning(u"Receipt submission failed, will retry: "_s + failure.toString());
        }
    }
    // Set in all three cases, which makes submitPending() stop with this device even when the
    // receipts themselves were settled as invalid.
    report.failure = failed;
    switch (next) {
    case Next::unknown: {
        report.unknown = size;
        // The time is stored although the outcome is open, as the request did leave.
        auto unknown = setStatus(uuids, LocalReceiptStatus::unknown, sent);
        co_await unknown;
        break;
    }
    case Next::badStructure: {
        report.rejected = size;
        auto record = m_db->transaction([env = m_env, uuids = uuidArray(uuids), badStructure, sent](SqlSession &s) {
            s.update(AppDatabase::posReceipts(),
                     {{u"status"_s, name(LocalReceiptStatus::invalid)},
                      {u"errors_json"_s, badStructure},
                      {u"last_checked_at"_s, sent}},
                     u"env = ?"_s + kUuidIn, {env, uuids});
        });
        co_await record;
        break;
    }
    case Next::retry: {
        // The receipts go out again with the next pass. They keep their earlier submission time
        // and add nothing to the counts of the report, which shows the failure alone.
        auto retry = setStatus(uuids, LocalReceiptStatus::pending);
        co_await retry;
        break;
    }
    }
    co_return report;
}

// Settles open receipts in two steps. First each submission still in progress is followed, which
// settles many receipts with a request; then what is left is asked about one receipt at a time. A
// device without a client is passed over and its receipts stay open.
QCoro::Task<> ReceiptRepositoryImpl::refresh()
{
    auto self = shared_from_this();
    // One client per device for the whole pass.
    auto clients = std::make_shared<QHash<QString, std::shared_ptr<EtaReceiptApiClient>>>();
    SqlArgs batchArgs{m_env, valueName(ReceiptSubmissionStatus::inProgress)};
    auto readBatches = m_db->select(u"SELECT submission_id, pos_serial FROM receipt_batches WHERE env = ? AND status = ?"_s,
                                    std::move(batchArgs), [](const SqlRow &row) {
                                        return std::pair<QString, QString>(row.text(0), row.text(1));
                                    });
    const QList<std::pair<QString, QString>> open = co_await readBatches;
    // The captures live in this closure and not in the task it returns, so the closure has to
    // outlive the task. It does, because each task is awaited in this method.
    auto clientOf = [clients, self](QString serial) -> QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> {
        // A failed lookup is remembered as a null client too, so a device without credentials is
        // looked up once and not for each of its receipts.
        if (!clients->contains(serial)) {
            auto lookup = self->m_clientFor(serial);
            std::shared_ptr<EtaReceiptApiClient> found = co_await lookup;
            clients->insert(serial, std::move(found));
        }
        co_return clients->value(serial);
    };
    for (const auto &[submissionId, serial] : open) {
        auto lookup = clientOf(serial);
        const std::shared_ptr<EtaReceiptApiClient> client = co_await lookup;
        if (!client)
            continue;
        auto follow = followSubmission(client, submissionId);
        co_await follow;
    }

    // Besides the receipts of unknown outcome, those found submitted in a submission that has no
    // batch here (the look-up after a lost answer): no batch poll settles them, their details do.
    SqlArgs args{m_env, name(LocalReceiptStatus::unknown), name(LocalReceiptStatus::submitting),
                 name(LocalReceiptStatus::submitted)};
    auto readOpen = m_db->select(kSelect
                                     + u" AND (status IN (?, ?) OR (status = ? AND NOT EXISTS (SELECT 1 FROM "
                                       "receipt_batches b WHERE b.env = pos_receipts.env AND b.submission_id = "
                                       "pos_receipts.submission_id))) ORDER BY pos_serial, sequence"_s,
                                 std::move(args), &receiptFromRow);
    // Read only after the submissions were followed, so receipts their pages have just settled are
    // not asked about again. A submitted receipt with no submission ID matches no batch and is
    // included as well.
    const QList<LocalReceipt> unsettled = co_await readOpen;
    auto readPos = thisPos();
    const std::optional<QString> here = co_await readPos;
    for (const LocalReceipt &receipt : unsettled) {
        if (!receipt.handledHere(here))
            continue;
        auto lookup = clientOf(receipt.posSerial);
        const std::shared_ptr<EtaReceiptApiClient> client = co_await lookup;
        if (!client)
            continue;
        auto settle = settleUnknown(client, receipt);
        co_await settle;
    }
}

// Asks about one receipt of a cut-off batch and uses the submission named in the answer to settle
// the others. For 250 receipts sent together that is one request for the first and three for the
// pages, where asking about each would take 250.
QCoro::Task<> ReceiptRepositoryImpl::settleInterrupted()
{
    auto self = shared_from_this();
    // Only a pass sets receipts submitting, and one pass runs at a time: any found now were left
    // by a pass that was cut off, with or without the authority having received them.
    SqlArgs args{m_env, name(LocalReceiptStatus::submitting)};
    auto read = m_db->select(kSelect + u" AND status = ? ORDER BY pos_serial, sequence"_s, std::move(args),
                             &receiptFromRow);
    const QList<LocalReceipt> cut = co_await read;
    // With nothing left over, the pass goes on without reading the profiles or looking up a
    // client.
    if (cut.isEmpty())
        co_return;
    auto readPos = thisPos();
    const std::optional<QString> here = co_await readPos;
    QHash<QString, std::shared_ptr<EtaReceiptApiClient>> clients;
    QSet<QString> unreachable; // devices the authority gave no answer about in this pass
    QSet<QString> followed;
    QSet<QString> listed; // settled by the pages of a followed submission
    for (const LocalReceipt &receipt : cut) {
        if (!receipt.handledHere(here) || listed.contains(receipt.uuid.toLower())
            || unreachable.contains(receipt.posSerial))
            continue;
        if (!clients.contains(receipt.posSerial)) {
            auto lookup = m_clientFor(receipt.posSerial);
            std::shared_ptr<EtaReceiptApiClient> found = co_await lookup;
            clients.insert(receipt.posSerial, std::move(found));
        }
        const std::shared_ptr<EtaReceiptApiClient> client = clients.value(receipt.posSerial);
        // Without a client the receipt stays submitting, a status that refresh() also picks up.
        if (!client)
            continue;
        auto settle = settleUnknown(client, receipt);
        const Settled settled = co_await settle;
        if (!settled.answered) {
            // Asking about each of them would wait as long again; the refresh tries them later.
            unreachable.insert(receipt.posSerial);
            continue;
        }
        // A cut batch went out as one submission: its pages settle the rest of it, 100 a request,
        // rather than one request for each receipt.
        if (settled.submissionId && !settled.submissionId->isEmpty()
            && !followed.contains(*settled.submissionId)) {
            // Noted before the pages are read, so a submission is followed once in this pass even
            // if a page fails. Receipts that its pages did not list are then asked about one by
            // one.
            followed.insert(*settled.submissionId);
            auto follow = followSubmission(client, *settled.submissionId);
            const QSet<QString> found = co_await follow;
            listed.unite(found);
        }
    }
}

// Reads a submission page by page, stores the state of each listed receipt and returns their UUIDs
// in lower case. If a page cannot be read, it returns what the earlier pages listed and leaves the
// batch row alone, so a later refresh() starts again from page 1.
QCoro::Task<QSet<QString>> ReceiptRepositoryImpl::followSubmission(std::shared_ptr<EtaReceiptApiClient> client,
                                                                   QString submissionId)
{
    auto self = shared_from_this();
    const DateTime checked = m_options.clock->nowUtc();
    QSet<QString> listed;
    for (std::int64_t page = 1;; ++page) {
        std::optional<ReceiptSubmissionDetails> details;
        try {
            auto fetch = client->submission(submissionId, page);
            details = co_await fetch;
        } catch (const Failure &failure) {
            receiptRepositoryLog().warning(u"Checking receipt submission "_s + submissionId + u": "_s + failure.toString());
        }
        if (!details)
            co_return listed;
        // With three pages, page 3 is the last because 4 is more than 3. A total of 0 or 1 makes
        // the first page the last, so the loop ends there too.
        const bool last = page + 1 > details->totalPages;
        for (const SubmittedReceiptState &state : details->receipts)
            listed.insert(state.uuid.toLower());
        // Each page is a transaction of its own, so the pages already stored remain when a later
        // one fails.
        auto record = m_db->transaction([env = m_env, states = details->receipts, checked, last, submissionId,
                                         status = details->status](SqlSession &s) {
            for (const SubmittedReceiptState &state : states) {
                // A receipt whose sending was cut off before the answer learns its submission here.
                s.execute(kSettleListed, {name(settledStatus(state.status)), state.longId, errorsJson(state.errors),
                                          checked, submissionId, env, state.uuid.toLower()});
            }
            // The batch is closed only with its last page. Closing it earlier would take it out of
            // refresh() while receipts on later pages were still open. An unknown status counts as
            // in progress, so the batch is polled again. If the submission has no batch row, this
            // changes nothing.
            if (last) {
                const bool open =
                    status == ReceiptSubmissionStatus::inProgress || status == ReceiptSubmissionStatus::unknown;
                s.update(AppDatabase::receiptBatches(),
                         {{u"status"_s, valueName(open ? ReceiptSubmissionStatus::inProgress : status)},
                          {u"last_checked_at"_s, checked}},
                         u"env = ? AND submission_id = ?"_s, {env, submissionId});
            }
        });
        co_await record;
        if (last)
            co_return listed;
    }
}

// Asks about one receipt and settles it in one of three ways: found, it takes the authority's
// status; not found, it returns to pending and goes out again; no answer, it is left as it was.
// The result says whether there was an answer and which submission it named.
QCoro::Task<ReceiptRepositoryImpl::Settled> ReceiptRepositoryImpl::settleUnknown(
    std::shared_ptr<EtaReceiptApiClient> client, LocalReceipt receipt)
{
    auto self = shared_from_this();
    const DateTime checked = m_options.clock->nowUtc();
    std::optional<EtaReceiptDetails> details;
    bool notFound = false;
    try {
        auto fetch = client->details(receipt.uuid);
        details = co_await fetch;
    } catch (const NotFoundFailure &) {
        notFound = true;
    } catch (const Failure &failure) {
        receiptRepositoryLog().warning(u"Checking receipt "_s + receipt.receiptNumber + u": "_s + failure.toString());
    }
    RowValues values;
    if (details) {
        // An answer that names no submission leaves the stored ID in place.
        values = {{u"status"_s, name(settledStatus(details->summary.status))},
                  {u"submission_id"_s, details->summary.submissionUuid ? details->summary.submissionUuid
                                                                        : receipt.submissionId},
                  {u"last_checked_at"_s, checked}};
    } else if (notFound && receipt.status != LocalReceiptStatus::submitted) {
        // (ETA said it had a submitted receipt: not finding it now is no reason to send it twice.)
        values = {{u"status"_s, name(LocalReceiptStatus::pending)}, {u"last_checked_at"_s, checked}};
    } else {
        // Nothing is written here, not even the time of the check. A submitted receipt that was
        // not found still counts as answered, so settling does not treat its device as
        // unreachable; any other failure does not.
        co_return Settled{notFound, std::nullopt};
    }
    auto write = m_db->run([env = m_env, uuid = receipt.uuid, values](SqlSession &s) {
        return s.update(AppDatabase::posReceipts(), values, u"env = ? AND uuid = ?"_s, {env, uuid});
    });
    co_await write;
    // Only an ID from this answer is passed on, not the stored one. A receipt returned to pending
    // gives none, as it has no submission to follow.
    co_return Settled{true, details ? details->summary.submissionUuid : std::nullopt};
}

// Stores receipts parsed from elsewhere as pending ones. They are put in issue order, checked on
// the thread pool and inserted by a single transaction, which reports refused, known and added
// receipts instead of stopping at the first bad one.
QCoro::Task<ReceiptImportReport> ReceiptRepositoryImpl::import(QList<ParsedReceipt> receipts)
{
    auto self = shared_from_this();
    auto readProfiles = m_pos->profiles();
    const QList<PosProfile> profiles = co_await readProfiles;
    QHash<QString, PosProfile> bySerial;
    for (const PosProfile &profile : profiles)
        bySerial.insert(profile.serial, profile);
    // A receipt without an issue time sorts first; it is refused anyway. The order is sorted
    // rather than the receipts, which are large to move.
    std::vector<std::pair<std::optional<DateTime>, qsizetype>> order;
    order.reserve(std::size_t(receipts.size()));
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        const auto &issued = receipts[i].dateTimeIssued;
        // Compared in UTC, so times given with different offsets are ordered by the moment they
        // mean.
        order.emplace_back(issued ? std::optional(issued->toUtc()) : std::nullopt, i);
    }
    // The stable sort keeps the given order for receipts of the same time, which then also get
    // their sequence numbers in that order.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    // After parsing, the hashes are most of an import's work, and each stands alone: chunks of
    // receipts are checked, and their rows made, on every core while the transaction stores the
    // chunks checked before them.
    auto batch = std::make_shared<ImportBatch>();
    batch->receipts = std::move(receipts);
    batch->order.reserve(order.size());
    for (const auto &entry : order)
        batch->order.push_back(entry.second);
    // Sized before any task starts, since growing the vector later would move the elements while
    // threads write to them.
    batch->candidates.resize(order.size());
    batch->bySerial = std::move(bySerial);
    batch->env = m_env;
    batch->now = m_options.clock->nowUtc();
    for (std::size_t from = 0; from < batch->order.size(); from += ImportBatch::kChunk) {
        const std::size_t to = std::min(batch->order.size(), from + std::size_t(ImportBatch::kChunk));
        // By now the tasks find set all that they read, and they do not touch chunks, so the list
        // can grow while they run. Each task holds the batch through its own pointer.
        batch->chunks.push_back(QtConcurrent::run([batch, from, to] { batch->check(from, to); }));
    }
    auto task = m_db->transaction([batch](SqlSession &s) {
        ImportBatch &b = *batch;
        // What is stored already, read at once; a receipt twice in the file is stored once.
        QStringList uuids;
        uuids.reserve(b.receipts.size());
        for (const ParsedReceipt &r : std::as_const(b.receipts))
            uuids.append(r.uuid);
        QSet<QString> stored;
        s.forEachRow(u"SELECT uuid FROM pos_receipts WHERE env = ?"_s + kUuidIn, {b.env, uuidArray(uuids)},
                     [&](const SqlRow &row) { stored.insert(row.text(0)); });
        ReceiptImportReport report;
        // Serials in the order of their first added receipt, each with its newest added UUID.
        QList<std::pair<QString, QString>> lastAdded;
        // The device row of each profile met, read once; its next sequence is written at the end.
        QHash<QString, DeviceRow> devices;
        for (std::size_t i = 0; i < b.candidates.size(); ++i) {
            // The wait falls at positions 0, 256, 512 and so on, before the first result of a
            // chunk is read. Until then the pool may still be writing those candidates.
            if (i % ImportBatch::kChunk == 0)
                b.chunks[i / ImportBatch::kChunk].waitForFinished();
            const ParsedReceipt &r = std::as_const(b.receipts)[b.order[i]];
            ImportCandidate &candidate = b.candidates[i];
            switch (candidate.outcome) {
            case ImportCandidate::Outcome::badUuid:
                report.badUuid.append(r.receiptNumber);
                continue;
            case ImportCandidate::Outcome::unknownPos:
                report.addUnknownPos(r.posSerial);
                continue;
            case ImportCandidate::Outcome::otherSeller:
                report.otherSeller.append(r.receiptNumber);
                continue;
            case ImportCandidate::Outcome::accepted:
                break;
            }
            LocalReceipt &receipt = candidate.row;
            // The set holds the UUIDs stored before and grows with each insert, so a receipt met
            // again in the same import is counted as already present too.
            if (stored.contains(receipt.uuid)) {
                ++report.already;
                continue;
            }
            auto met = devices.find(r.posSerial);
            if (met == devices.end())
                met = devices.insert(r.posSerial, device(s, b.env, b.bySerial.value(r.posSerial), b.now));
            DeviceRow &row = *met;
            // A device at sequence 12 gives three new receipts 12, 13 and 14. The count advances
            // in memory only, and 15 is written once at the end.
            receipt.sequence = row.nextSequence;
            receipt.posSerial = row.serial;
            insertReceipt(s, receipt);
            stored.insert(receipt.uuid);
            ++row.nextSequence;
            // Since the receipts come in issue order, the last one to overwrite the entry is the
            // newest. The search is short, with one entry for each device.
            const auto known = std::find_if(lastAdded.begin(), lastAdded.end(),
                                            [&](const auto &entry) { return entry.first == row.serial; });
            if (known == lastAdded.end())
                lastAdded.append({row.serial, receipt.uuid});
            else
                known->second = receipt.uuid;
            ++report.added;
        }
        for (const DeviceRow &row : std::as_const(devices)) {
            s.update(AppDatabase::posDevices(), {{u"next_sequence"_s, row.nextSequence}}, u"env = ? AND serial = ?"_s,
                     {b.env, row.serial});
        }
        // A device without a chain continues from its newest imported receipt; one with a chain
        // keeps it.
        for (const auto &[serial, uuid] : lastAdded) {
            s.update(AppDatabase::posDevices(), {{u"last_uuid"_s, uuid}},
                     u"env = ? AND serial = ? AND last_uuid = ''"_s, {b.env, serial});
        }
        return report;
    });
    // The parsed receipts (their lines above all) are let go with the transaction's body, after
    // its answer, so neither thread waits for that.
    batch.reset();
    co_return co_await task;
}

// Gives the client of the first device that has one, in the order of the profiles, for requests
// that are not tied to a particular device. With no such device it throws NotConfiguredFailure.
QCoro::Task<std::shared_ptr<EtaReceiptApiClient>> ReceiptRepositoryImpl::lookupClient()
{
    auto self = shared_from_this();
    auto readProfiles = m_pos->profiles();
    const QList<PosProfile> profiles = co_await readProfiles;
    for (const PosProfile &profile : profiles) {
        auto lookup = m_clientFor(profile.serial);
        std::shared_ptr<EtaReceiptApiClient> client = co_await lookup;
        if (client)
            co_return client;
    }
    throw NotConfiguredFailure::instance();
}

// Finds a client, runs the call with it and returns the result. The call gets only a reference, so
// the shared pointer kept here is what holds the client until the call's task has ended.
template<typename T>
QCoro::Task<T> ReceiptRepositoryImpl::throughClient(std::function<QCoro::Task<T>(EtaReceiptApiClient &)> call)
{
    auto self = shared_from_this();
    auto lookup = lookupClient();
    const std::shared_ptr<EtaReceiptApiClient> client = co_await lookup;
    auto task = call(*client);
    co_return co_await task;
}

QCoro::Task<EtaReceiptPage> ReceiptRepositoryImpl::search(ReceiptQuery query)
{
    // The query is captured by value because this method is no coroutine: its parameter is gone
    // once the task has been returned.
    return throughClient<EtaReceiptPage>([query](EtaReceiptApiClient &c) { return c.search(query); });
}

QCoro::Task<EtaReceiptPage> ReceiptRepositoryImpl::recent(std::int64_t pageNo)
{
    return throughClient<EtaReceiptPage>([pageNo](EtaReceiptApiClient &c) { return c.recent(pageNo); });
}

QCoro::Task<EtaReceiptDetails> ReceiptRepositoryImpl::details(QString uuid)
{
    // Fetches through raw(), while settleUnknown() uses the client's details() for the status
    // alone.
    return throughClient<EtaReceiptDetails>([uuid](EtaReceiptApiClient &c) { return c.raw(uuid); });
}

// The package requests, like the searches, go straight to the client and back: nothing of them is
// written to the database, and a failure reaches the caller.
QCoro::Task<QList<ReceiptPackageInfo>> ReceiptRepositoryImpl::packages()
{
    return throughClient<QList<ReceiptPackageInfo>>([](EtaReceiptApiClient &c) { return c.packageRequests(); });
}

QCoro::Task<QString> ReceiptRepositoryImpl::requestPackage(ReceiptPackageRequest request)
{
    return throughClient<QString>([request](EtaReceiptApiClient &c) { return c.requestPackage(request); });
}

QCoro::Task<std::optional<QByteArray>> ReceiptRepositoryImpl::downloadPackage(QString id)
{
    return throughClient<std::optional<QByteArray>>([id](EtaReceiptApiClient &c) { return c.downloadPackage(id); });
}

} // namespace ravlo
