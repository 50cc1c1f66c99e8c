/*
 * Checks how rows of the local tables become the JSON records of the cloud and how such records
 * are written back, against a real database. For each collection an adapter reads one row as text,
 * lists the rows with their times, and writes or deletes a row. finish() has to follow the writes
 * of a page, because the sequence and last receipt of a point-of-sale device are brought up to
 * date there, once per page. Columns that belong to this installation must survive a write, and a
 * record that does not fit must leave the table as it was.
 */
#include "core/errors/failure.h"
#include "core/utils/clock.h"
#include "data/sync/sync_adapter.h"

#include "../local/database/database_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

constexpr auto T0 = u"2024-01-31T09:05:00.000Z";

class SyncAdaptersTest : public DatabaseTest
{
protected:
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    // The clock is declared first because the adapters are made with it. It stands still, so a
    // time filled in for a missing one is exactly 2024-03-01T12:00:00.000Z.
    std::vector<std::unique_ptr<SyncAdapter>> adapters = makeSyncAdapters(u"device-a"_s, clock);

    // The value of the collection is used as an index, so makeSyncAdapters has to return the
    // adapters in the order of the enum.
    SyncAdapter &of(CloudCollection c) { return *adapters[std::size_t(c)]; }
    void sql(const QString &statement, SqlArgs args = {}) { runTask(db().execute(statement, std::move(args))); }
    std::optional<QString> read(CloudCollection c, const QString &scope, const QString &key)
    {
        return runTask(db().run([&, c](SqlSession &s) { return of(c).read(s, scope, key); }));
    }
    // Acts as a page of one record: the write and the finish run in the same session. A refused
    // record throws out of the write, so finish is not reached. Data without a value stands for a
    // deletion.
    void write(CloudCollection c, const QString &scope, const QString &key, std::optional<QString> data)
    {
        runTask(db().run([&, c](SqlSession &s) {
            of(c).write(s, scope, key, data);
            of(c).finish(s);
        }));
    }
    QList<SyncAdapter::Entry> all(CloudCollection c)
    {
        return runTask(db().run([&, c](SqlSession &s) { return of(c).all(s); }));
    }

    // The receipt number follows from the sequence, so sequence 1 gives R1. Without an original
    // the column is NULL.
    void insertReceipt(const QString &uuid, int sequence, const QString &status = u"valid"_s,
                       std::optional<QString> original = std::nullopt)
    {
        sql(u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, date_time_issued, "
            "total_amount, currency, original_uuid, json, source, status, created_at) "
            "VALUES ('testing', ?, 'SN1', ?, ?, 's', ?, '10.00', 'EGP', ?, '{\"n\":1}', 'issued', ?, ?)"_s,
            {uuid, sequence, u"R"_s + QString::number(sequence), QString::fromUtf16(T0), original, status,
             QString::fromUtf16(T0)});
    }
};

// The insert names no columns, so its values have to follow the column order of the table. The
// JSON is compared as text, which makes the order of its members part of the expectation.
struct GoldenCase
{
    CloudCollection collection;
    const char16_t *insert;
    const char16_t *scope;
    const char16_t *key;
    const char16_t *json;
};

TEST_F(SyncAdaptersTest, ReadsEachCollectionAsItsRecordJson)
{
    const QList<GoldenCase> cases = {
        {CloudCollection::customers,
         u"INSERT INTO saved_receivers VALUES ('c1', 'B', '123', 'Nile', '{}', '010', '2024-01-31T09:05:00.000Z', '2024-02-01T10:00:00.250Z', '2024-02-02T00:00:00.000Z')",
         u"", u"c1",
         u"{\"id\":\"c1\",\"type\":\"B\",\"taxId\":\"123\",\"name\":\"Nile\",\"partyJson\":\"{}\",\"mobileNumber\":\"010\",\"createdAt\":\"2024-01-31T09:05:00.000Z\",\"updatedAt\":\"2024-02-01T10:00:00.250Z\"}"},
        {CloudCollection::drafts,
         u"INSERT INTO drafts VALUES ('d1', 'testing', 'i', 'INV-1', 'Nile', '114.00', 'draft', '{\"id\":\"d1\"}', NULL, NULL, NULL, '2024-01-31T09:05:00.000Z', '2024-01-31T11:05:00.000 +02:00', NULL, NULL)",
         u"testing", u"d1",
         u"{\"id\":\"d1\",\"documentType\":\"i\",\"internalId\":\"INV-1\",\"receiverName\":\"Nile\",\"totalAmount\":\"114.00\",\"status\":\"draft\",\"payload\":\"{\\\"id\\\":\\\"d1\\\"}\",\"submissionId\":null,\"documentUuid\":null,\"lastError\":null,\"createdAt\":\"2024-01-31T09:05:00.000Z\",\"updatedAt\":\"2024-01-31T09:05:00.000Z\"}"},
        {CloudCollection::submissions,
         u"INSERT INTO submissions VALUES ('s1', 'testing', 'SUB', '2024-01-31T09:05:00.000Z', 'Valid', '[]', NULL, NULL, 0)",
         u"testing", u"s1",
         u"{\"id\":\"s1\",\"submissionId\":\"SUB\",\"submittedAt\":\"2024-01-31T09:05:00.000Z\",\"overallStatus\":\"Valid\",\"documentsJson\":\"[]\",\"lastCheckedAt\":null,\"trackingError\":null}"},
        {CloudCollection::receiptDrafts,
         u"INSERT INTO receipt_drafts VALUES ('r1', 'testing', '{}', '5', 'EGP', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')",
         u"testing", u"r1",
         u"{\"id\":\"r1\",\"payload\":\"{}\",\"totalAmount\":\"5\",\"currency\":\"EGP\",\"createdAt\":\"2024-01-31T09:05:00.000Z\",\"updatedAt\":\"2024-01-31T09:05:00.000Z\"}"},
        {CloudCollection::productCategories,
         u"INSERT INTO product_categories VALUES ('k1', 'testing', 'Food', '\u0637\u0639\u0627\u0645', 255, 2, NULL, '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')",
         u"testing", u"k1",
         u"{\"id\":\"k1\",\"nameEn\":\"Food\",\"nameAr\":\"\u0637\u0639\u0627\u0645\",\"color\":255,\"position\":2,\"parentId\":null,\"createdAt\":\"2024-01-31T09:05:00.000Z\",\"updatedAt\":\"2024-01-31T09:05:00.000Z\"}"},
        {CloudCollection::products,
         u"INSERT INTO products VALUES ('p1', 'testing', 'EG-1', 'EGS', 'I1', 'Tea', '', 'EA', '3.5', '[]', 'k1', 0, '[]', NULL, '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')",
         u"testing", u"p1",
         u"{\"id\":\"p1\",\"itemCode\":\"EG-1\",\"itemType\":\"EGS\",\"internalCode\":\"I1\",\"nameEn\":\"Tea\",\"nameAr\":\"\",\"unitType\":\"EA\",\"unitPrice\":\"3.5\",\"taxes\":\"[]\",\"categoryId\":\"k1\",\"onTill\":false,\"variants\":\"[]\",\"defaultVariant\":null,\"createdAt\":\"2024-01-31T09:05:00.000Z\",\"updatedAt\":\"2024-01-31T09:05:00.000Z\"}"},
        {CloudCollection::settings,
         u"INSERT INTO key_values VALUES ('app_settings', '{\"language\":\"en\",\"defaultTaxType\":\"T1\",\"receiverIdThreshold\":null,\"defaultDocumentVersion\":\"1.0\"}')",
         u"", u"defaults", u"{\"defaultDocumentVersion\":\"1.0\",\"receiverIdThreshold\":null,\"defaultTaxType\":\"T1\"}"},
    };
    // The rows stay in place from case to case. Some values change on the way out: a draft time
    // stored as 11:05 +02:00 comes out as 09:05 UTC, and on_till 0 becomes false. The last-used
    // time of a customer and the language in the settings are left out, and the settings come in a
    // fixed order instead of the stored one.
    for (const GoldenCase &c : cases) {
        sql(QString::fromUtf16(c.insert));
        EXPECT_EQ(read(c.collection, QString::fromUtf16(c.scope), QString::fromUtf16(c.key)), QString::fromUtf16(c.json))
            << valueName(c.collection).toStdString();
    }
    insertReceipt(u"u1"_s, 1);
    EXPECT_EQ(read(CloudCollection::receipts, u"testing"_s, u"u1"_s),
              u"{\"uuid\":\"u1\",\"posSerial\":\"SN1\",\"sequence\":1,\"receiptNumber\":\"R1\",\"typeCode\":\"s\","
              "\"dateTimeIssued\":\"2024-01-31T09:05:00.000Z\",\"totalAmount\":\"10.00\",\"currency\":\"EGP\","
              "\"buyerName\":\"\",\"paymentMethod\":\"\",\"previousUuid\":\"\",\"referenceUuid\":\"\","
              "\"referenceOldUuid\":\"\",\"originalUuid\":null,\"correctedBy\":null,\"json\":\"{\\\"n\\\":1}\","
              "\"source\":\"issued\",\"status\":\"valid\",\"submissionId\":null,\"longId\":null,\"errorsJson\":null,"
              "\"createdAt\":\"2024-01-31T09:05:00.000Z\",\"submittedAt\":null,\"lastCheckedAt\":null}"_s);
    // The id exists, but in another environment, so the scope has to be part of the lookup.
    EXPECT_EQ(read(CloudCollection::drafts, u"production"_s, u"d1"_s), std::nullopt);
    // The time is that of the last update, with its 250 milliseconds. The last use is a day later,
    // on 2 February, and must not count, since it is not part of the shared record.
    EXPECT_EQ(all(CloudCollection::customers),
              (QList<SyncAdapter::Entry>{{QString(), u"c1"_s, DateTime::utc(2024, 2, 1, 10, 0, 0, 250000).millisSinceEpoch()}}));
    // The settings row stores no time, so it is listed with 0.
    EXPECT_EQ(all(CloudCollection::settings), (QList<SyncAdapter::Entry>{{QString(), u"defaults"_s, 0}}));
}

TEST_F(SyncAdaptersTest, ListsEachRowWithTheNewestOfItsTimesWhateverFormTheyWereStoredIn)
{
    // The usual UTC form is read by hand; every other form must give what the general reader gives.
    const QList<QString> stored = {
        u"2024-01-31T09:05:00.123Z"_s,
        u"2024-01-31T09:05:00.123456Z"_s,
        u"2024-01-31T11:05:00.250 +02:00"_s,
        u"2024-01-31 09:05:00"_s,
        u"2024-01-31T09:05:00Z"_s,
        u"12024-01-31T09:05:00.000Z"_s,
    };
    // The same id is inserted for every form, so the table is emptied first. The list covers finer
    // fractions, an offset, a blank in place of the T, no fraction, and a year of five digits,
    // which a reader that goes by fixed positions would get wrong.
    for (const QString &time : stored) {
        sql(u"DELETE FROM receipt_drafts"_s);
        sql(u"INSERT INTO receipt_drafts VALUES ('r1', 'testing', '{}', '5', 'EGP', ?, ?)"_s, {time, time});
        EXPECT_EQ(all(CloudCollection::receiptDrafts),
                  (QList<SyncAdapter::Entry>{{u"testing"_s, u"r1"_s, dateTimeFromSql(time).millisSinceEpoch()}}))
            << time.toStdString();
    }

    // A receipt counts the newest of its creation, submission and last check.
    insertReceipt(u"u1"_s, 1);
    // The submission on 1 February is later than the creation on 31 January and the check on 1
    // January. Taking the last check just because it is set would give too early a time.
    sql(u"UPDATE pos_receipts SET submitted_at = '2024-02-01T00:00:00.500Z', last_checked_at = '2024-01-01T00:00:00.000Z'"_s);
    EXPECT_EQ(all(CloudCollection::receipts),
              (QList<SyncAdapter::Entry>{{u"testing"_s, u"u1"_s, DateTime::utc(2024, 2, 1, 0, 0, 0, 500000).millisSinceEpoch()}}));
}

// The claim is worked out from the status when the row is read, and names this device while the
// draft is "submitting". Once the status moves on, the record no longer carries it.
TEST_F(SyncAdaptersTest, ADraftBeingSentHereCarriesThisDevice)
{
    sql(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
        "VALUES ('d1', 'testing', 'i', 'submitting', '{}', '2024-01-31T09:05:00.000Z', '2024-01-31T09:05:00.000Z')"_s);
    EXPECT_TRUE(read(CloudCollection::drafts, u"testing"_s, u"d1"_s)->endsWith(u",\"claimedBy\":\"device-a\"}"_s));
    sql(u"UPDATE drafts SET status = 'submitted'"_s);
    EXPECT_FALSE(read(CloudCollection::drafts, u"testing"_s, u"d1"_s)->contains(u"claimedBy"_s));
}

TEST_F(SyncAdaptersTest, WritesCloudRecordsWithTheirDefaultsAndKeptColumns)
{
    // A customer from the cloud over a local one keeps the local creation and last-used times.
    sql(u"INSERT INTO saved_receivers VALUES ('c1', 'B', '1', 'Old', '{}', '', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', '2024-01-05T00:00:00.000Z')"_s);
    // The record gives neither a type nor an update time. The old type B is therefore replaced by
    // an empty one, and the update time comes from the clock. Its creation time in 2025 is ignored
    // because the row already exists.
    write(CloudCollection::customers, u""_s, u"c1"_s, u"{\"name\":\"New\",\"createdAt\":\"2025-01-01T00:00:00Z\"}"_s);
    EXPECT_EQ(columnOf(u"saved_receivers"_s, u"c1"_s, u"name || '|' || type || '|' || party_json || '|' || created_at || '|' || last_used_at || '|' || updated_at"_s),
              u"New||{}|2024-01-01T00:00:00.000Z|2024-01-05T00:00:00.000Z|2024-03-01T12:00:00.000Z"_s);

    // A category without a colour is grey; its parent is written only when the record names one.
    sql(u"INSERT INTO product_categories VALUES ('k1', 'testing', 'A', '', 1, 0, 'k0', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')"_s);
    // The position 3.9 is cut down to 3, not rounded to 4. The parent is missing from this record,
    // so k0 stays.
    write(CloudCollection::productCategories, u"testing"_s, u"k1"_s, u"{\"nameEn\":\"B\",\"position\":3.9}"_s);
    EXPECT_EQ(columnOf(u"product_categories"_s, u"k1"_s, u"color || '|' || position || '|' || parent_id"_s),
              u"4287931320|3|k0"_s);
    // A parent given as null is not the same as no parent in the record: here it clears the
    // column.
    write(CloudCollection::productCategories, u"testing"_s, u"k1"_s, u"{\"parentId\":null}"_s);
    EXPECT_EQ(columnOf(u"product_categories"_s, u"k1"_s, u"parent_id"_s), u"<null>"_s);

    // A product without "variants" keeps both variant columns, even when it names a default.
    sql(u"INSERT INTO products (id, env, item_code, item_type, name_en, variants, default_variant, created_at, updated_at) "
        "VALUES ('p1', 'testing', 'EG', 'EGS', 'Tea', '[\"S\"]', 'S', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')"_s);
    // The two variant columns are written together or not at all. Taking over L by itself would
    // leave a default that is not among the kept variants, which hold just S.
    write(CloudCollection::products, u"testing"_s, u"p1"_s, u"{\"nameEn\":\"Tea 2\",\"defaultVariant\":\"L\"}"_s);
    EXPECT_EQ(columnOf(u"products"_s, u"p1"_s, u"name_en || '|' || variants || '|' || default_variant || '|' || on_till || '|' || item_type"_s),
              u"Tea 2|[\"S\"]|S|1|EGS"_s);
    // Naming "variants" counts even when its value is null: the list becomes empty and the default
    // is cleared along with it.
    write(CloudCollection::products, u"testing"_s, u"p1"_s, u"{\"variants\":null}"_s);
    EXPECT_EQ(columnOf(u"products"_s, u"p1"_s, u"variants || '|' || coalesce(default_variant, '-')"_s), u"[]|-"_s);

    // A submission is marked as from the cloud only when it is new here.
    write(CloudCollection::submissions, u"testing"_s, u"s1"_s, u"{\"overallStatus\":\"Valid\"}"_s);
    EXPECT_EQ(columnOf(u"submissions"_s, u"s1"_s, u"from_cloud || '|' || documents_json || '|' || submitted_at"_s),
              u"1|[]|2024-03-01T12:00:00.000Z"_s);
    // This submission was made here, so its mark has to stay 0, while the new status is taken
    // over.
    sql(u"INSERT INTO submissions VALUES ('s2', 'testing', NULL, '2024-01-01T00:00:00.000Z', '', '[]', NULL, NULL, 0)"_s);
    write(CloudCollection::submissions, u"testing"_s, u"s2"_s, u"{\"overallStatus\":\"Valid\"}"_s);
    EXPECT_EQ(columnOf(u"submissions"_s, u"s2"_s, u"from_cloud || overall_status"_s), u"0Valid"_s);

    write(CloudCollection::products, u"testing"_s, u"p1"_s, std::nullopt);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM products"_s), 0);
}

// The cases cover a record that is no object, a text that is no JSON, and members of the wrong
// type: a number for a name, a text for a colour, a flag or a sequence. A value of the wrong type
// is not converted, so even "7" is refused as a sequence.
TEST_F(SyncAdaptersTest, RefusesRecordsItCannotWriteAndLeavesTheTable)
{
    sql(u"INSERT INTO product_categories VALUES ('k1', 'testing', 'A', '', 1, 0, NULL, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')"_s);
    const QList<std::pair<CloudCollection, QString>> cases = {
        {CloudCollection::productCategories, u"[1]"_s},
        {CloudCollection::productCategories, u"not json"_s},
        {CloudCollection::productCategories, u"{\"nameEn\":5}"_s},
        {CloudCollection::productCategories, u"{\"color\":\"red\"}"_s},
        {CloudCollection::products, u"{\"onTill\":\"yes\"}"_s},
        {CloudCollection::receipts, u"{\"sequence\":\"7\"}"_s},
        {CloudCollection::settings, u"\"text\""_s},
    };
    for (const auto &[collection, data] : cases) {
        EXPECT_THROW(write(collection, u"testing"_s, u"k1"_s, data), InvalidInputFailure) << data.toStdString();
    }
    // Four of the refused records were aimed at this very row, and its name is still the old one.
    EXPECT_EQ(columnOf(u"product_categories"_s, u"k1"_s, u"name_en"_s), u"A"_s);
}

// A category's key is its id alone: a record of another environment under a taken id is refused
// by the table, and the row that holds the id stays as it was.
TEST_F(SyncAdaptersTest, ARecordWhoseIdAnotherEnvironmentHoldsIsRefused)
{
    sql(u"INSERT INTO product_categories VALUES ('k1', 'testing', 'A', '', 1, 0, NULL, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')"_s);
    EXPECT_THROW(write(CloudCollection::productCategories, u"production"_s, u"k1"_s, u"{\"nameEn\":\"B\"}"_s),
                 InvalidInputFailure);
    EXPECT_EQ(columnOf(u"product_categories"_s, u"k1"_s, u"name_en"_s), u"A"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM product_categories"_s), 1);
    // The refusal leaves nothing behind: the same id in its own environment can be written right
    // after it.
    write(CloudCollection::productCategories, u"testing"_s, u"k1"_s, u"{\"nameEn\":\"B\"}"_s);
    EXPECT_EQ(columnOf(u"product_categories"_s, u"k1"_s, u"name_en"_s), u"B"_s);
}

TEST_F(SyncAdaptersTest, SharedSettingsReplaceOnlyTheCompanyDefaults)
{
    sql(u"INSERT INTO key_values VALUES ('app_settings', '{\"language\":\"en\",\"defaultParentCode\":\"100\",\"defaultTaxRate\":\"5\"}')"_s);
    // The record is the full set of shared defaults, so a default it does not name is removed: the
    // tax rate 5 goes away and the tax type comes in. The language and the parent code are not
    // shared and stay as they were.
    write(CloudCollection::settings, u""_s, u"defaults"_s, u"{\"defaultTaxType\":\"T2\"}"_s);
    EXPECT_EQ(text(u"SELECT value FROM key_values WHERE key = 'app_settings'"_s),
              u"{\"language\":\"en\",\"defaultParentCode\":\"100\",\"defaultTaxType\":\"T2\"}"_s);
    // A deletion of the shared settings must not take the row with it, because the settings of
    // this installation are kept in the same row.
    write(CloudCollection::settings, u""_s, u"defaults"_s, std::nullopt);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values WHERE key = 'app_settings'"_s), 1);
}

// The device stands at u4 with 5 as the next sequence. The seven receipts arrive in one page, and
// finish is called once after the last.
TEST_F(SyncAdaptersTest, ReceiptsFromAnotherInstallationMoveTheDeviceChainOn)
{
    sql(u"INSERT INTO pos_devices (env, serial, profile_json, last_uuid, next_sequence, updated_at) "
        "VALUES ('testing', 'SN1', '{}', 'u4', 5, '2024-01-01T00:00:00.000Z')"_s);
    runTask(db().run([&](SqlSession &s) {
        for (int n = 1; n <= 7; ++n) {
            // The seventh receipt refers to u6 as its original. It uses up a sequence, so the next
            // one is 8, but a receipt with an original does not become the head of the chain,
            // which ends at u6.
            const QString original = n == 7 ? u"\"u6\""_s : u"null"_s;
            of(CloudCollection::receipts)
                .write(s, u"testing"_s, u"u"_s + QString::number(n),
                       u"{\"posSerial\":\"SN1\",\"sequence\":"_s + QString::number(n) + u",\"originalUuid\":"_s
                           + original + u",\"dateTimeIssued\":\"2024-01-31T09:05:00Z\"}"_s);
        }
        of(CloudCollection::receipts).finish(s);
    }));
    EXPECT_EQ(text(u"SELECT next_sequence || '|' || last_uuid FROM pos_devices"_s), u"8|u6"_s);
    // The leading 1 is the cloud mark, and the rest is the creation time. The record named none,
    // so its issue time was used.
    EXPECT_EQ(text(u"SELECT from_cloud || created_at FROM pos_receipts WHERE uuid = 'u1'"_s), u"12024-01-31T09:05:00.000Z"_s);
}

// Each page moves on the chain of every device it touched, whatever order its receipts come in,
// also a device the page before touched last.
TEST_F(SyncAdaptersTest, EveryPageMovesOnTheChainsOfTheDevicesItTouched)
{
    for (const QString &serial : {u"SN1"_s, u"SN2"_s})
        sql(u"INSERT INTO pos_devices (env, serial, profile_json, last_uuid, next_sequence, updated_at) "
            "VALUES ('testing', ?, '{}', '', 1, '2024-01-01T00:00:00.000Z')"_s,
            {serial});
    // Writes one page and returns the state of both devices as serial, next sequence and last
    // receipt. The sequence is also the minute of issue, so a higher one is issued later. The time
    // is put together for one digit, so sequences have to stay below 10.
    const auto page = [&](const QList<std::pair<QString, int>> &receipts) {
        runTask(db().run([&](SqlSession &s) {
            for (const auto &[serial, sequence] : receipts) {
                of(CloudCollection::receipts)
                    .write(s, u"testing"_s, serial + u'-' + QString::number(sequence),
                           u"{\"posSerial\":\""_s + serial + u"\",\"sequence\":"_s + QString::number(sequence)
                               + u",\"dateTimeIssued\":\"2024-01-31T09:0"_s + QString::number(sequence) + u":00Z\"}"_s);
            }
            of(CloudCollection::receipts).finish(s);
        }));
        return text(u"SELECT group_concat(serial || ':' || next_sequence || ':' || last_uuid, ' ') FROM "
                    "(SELECT * FROM pos_devices ORDER BY serial)"_s);
    };
    // The receipts of the two devices are mixed, so a change of device within the page must not
    // lose the one before: SN1 ends at 3 and expects 4, SN2 ends at 1 and expects 2.
    EXPECT_EQ(page({{u"SN1"_s, 1}, {u"SN2"_s, 1}, {u"SN1"_s, 2}, {u"SN1"_s, 3}}), u"SN1:4:SN1-3 SN2:2:SN2-1"_s);
    // SN1 was also the last device of the page before. If the adapter remembered it as done past
    // the end of a page, the chain would stay at 4.
    EXPECT_EQ(page({{u"SN1"_s, 4}}), u"SN1:5:SN1-4 SN2:2:SN2-1"_s);
    EXPECT_EQ(page({{u"SN2"_s, 2}, {u"SN2"_s, 3}}), u"SN1:5:SN1-4 SN2:4:SN2-3"_s);
}

// An older receipt imported on another installation takes a later sequence: the head stays the
// newest by issue time.
TEST_F(SyncAdaptersTest, AnImportedOlderReceiptDoesNotBecomeTheChainHead)
{
    sql(u"INSERT INTO pos_devices (env, serial, profile_json, last_uuid, next_sequence, updated_at) "
        "VALUES ('testing', 'SN1', '{}', '', 1, '2024-01-01T00:00:00.000Z')"_s);
    // The third receipt has the highest sequence but the earliest issue time. Both count, each for
    // its own column: the next sequence is 3 + 1 = 4, while the last receipt is u2, the newest by
    // time.
    const QList<std::tuple<QString, int, QString>> receipts = {{u"u1"_s, 1, u"2024-01-31T09:05:00Z"_s},
                                                               {u"u2"_s, 2, u"2024-01-31T10:05:00Z"_s},
                                                               {u"old"_s, 3, u"2023-12-01T08:00:00Z"_s}};
    runTask(db().run([&](SqlSession &s) {
        for (const auto &[uuid, sequence, issued] : receipts) {
            of(CloudCollection::receipts)
                .write(s, u"testing"_s, uuid,
                       u"{\"posSerial\":\"SN1\",\"sequence\":"_s + QString::number(sequence)
                           + u",\"dateTimeIssued\":\""_s + issued + u"\"}"_s);
        }
        of(CloudCollection::receipts).finish(s);
    }));
    EXPECT_EQ(text(u"SELECT next_sequence || '|' || last_uuid FROM pos_devices"_s), u"4|u2"_s);
}

TEST_F(SyncAdaptersTest, APulledCopyNeverChangesAnIssuedReceipt)
{
    insertReceipt(u"u1"_s, 1, u"valid"_s);
    // The copy differs from the local receipt in its content and carries an older status, and it
    // brings one detail the local row lacks, the long id.
    write(CloudCollection::receipts, u"testing"_s, u"u1"_s,
          u"{\"posSerial\":\"SN9\",\"sequence\":9,\"json\":\"{\\\"n\\\":2}\",\"totalAmount\":\"99\",\"status\":\"pending\",\"longId\":\"L\"}"_s);
    // Read in order: the JSON, SN1, sequence 1, the total 10.00, the status, the long id and the
    // cloud mark. The issued content stays, "valid" does not fall back to "pending", the missing
    // long id is filled in, and the receipt still counts as made here.
    EXPECT_EQ(text(u"SELECT json || pos_serial || sequence || total_amount || status || long_id || from_cloud FROM pos_receipts"_s),
              u"{\"n\":1}SN1110.00validL0"_s);
    // A status that goes further is taken over: a valid receipt can still become cancelled.
    write(CloudCollection::receipts, u"testing"_s, u"u1"_s, u"{\"status\":\"cancelled\"}"_s);
    EXPECT_EQ(text(u"SELECT status FROM pos_receipts"_s), u"cancelled"_s);
}

} // namespace
} // namespace ravlo::test
