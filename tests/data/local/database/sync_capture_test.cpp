/*
 * Checks that changes to the synchronised tables leave rows in sync_outbox while the flag in
 * sync_control is on. The tests change ordinary tables by SQL or writeValue, and never insert into
 * the outbox themselves, so what outbox() reads back was queued by the database. A new database
 * has no sync_control row, which counts as off, so a test has to call setCapture(true) before the
 * first write it expects to find. Tests that check several steps empty the outbox in between,
 * because an entry left from one step would look just like the entry of the next.
 */
#include "database_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

struct OutboxEntry
{
    QString collection, scope, recordKey;
    std::int64_t changedAt = 0;
    // Leaves changedAt out, since it differs from run to run; a test that cares about the time
    // compares it on its own.
    friend bool operator==(const OutboxEntry &a, const OutboxEntry &b)
    {
        return a.collection == b.collection && a.scope == b.scope && a.recordKey == b.recordKey;
    }
    // GoogleTest finds this by argument-dependent lookup and uses it to print entries when a
    // comparison fails.
    friend void PrintTo(const OutboxEntry &e, std::ostream *os)
    {
        *os << '(' << e.collection.toStdString() << ", '" << e.scope.toStdString() << "', " << e.recordKey.toStdString() << ')';
    }
};

class SyncCaptureTest : public DatabaseTest
{
protected:
    // The upsert on the fixed id 1 works whether or not the row exists: the first call inserts it
    // and later calls overwrite the flag.
    void setCapture(bool on)
    {
        runTask(db().execute(u"INSERT INTO sync_control (id, capture) VALUES (1, ?) ON CONFLICT(id) DO UPDATE SET capture = excluded.capture"_s,
                             {on}));
    }
    // The sorting makes the result independent of the order of the writes, so expected lists must
    // be given by collection, then scope, then key.
    QList<OutboxEntry> outbox()
    {
        return runTask(db().select(u"SELECT * FROM sync_outbox ORDER BY collection, scope, record_key"_s, {}, [](const SqlRow &r) {
            return OutboxEntry{r.text("collection"), r.text("scope"), r.text("record_key"), r.integer("changed_at")};
        }));
    }
    void clearOutbox() { runTask(db().execute(u"DELETE FROM sync_outbox"_s)); }
    void sql(const QString &statement, SqlArgs args = {}) { runTask(db().execute(statement, std::move(args))); }
    void insertDraft(const QString &id, const QString &env = u"testing"_s)
    {
        sql(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) VALUES (?, ?, 'i', 'draft', '{}', 'x', 'x')"_s,
            {id, env});
    }
    // Only language and rate vary between two results. Both are pasted in without escaping, so
    // they must not hold quotes or backslashes, and the rate is a JSON string, not a number.
    static QString settings(const QString &language, const QString &rate)
    {
        return u"{\"language\":\""_s + language + u"\",\"theme\":\"dark\",\"defaultTaxRate\":\""_s + rate
               + u"\",\"defaultUnitType\":\"EA\"}"_s;
    }
};

TEST_F(SyncCaptureTest, NothingIsQueuedWhileCaptureIsOff)
{
    insertDraft(u"d1"_s); // no sync_control row
    // Now the row exists with capture 0, a second way of being off besides the missing row.
    setCapture(false);
    insertDraft(u"d2"_s);
    runTask(db().writeValue(u"app_settings"_s, settings(u"ar"_s, u"14"_s)));
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(SyncCaptureTest, OneRowPerRecordHoldsItsLatestChange)
{
    setCapture(true);
    insertDraft(u"d1"_s);
    // value(0) gives a default entry with time 0 if the outbox is empty, so a missing row is
    // reported by the size check below instead of crashing here.
    const std::int64_t firstTime = outbox().value(0).changedAt;
    sql(u"UPDATE drafts SET status = 'submitting' WHERE id = 'd1'"_s);
    sql(u"UPDATE drafts SET status = 'submitted' WHERE id = 'd1'"_s);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (OutboxEntry{u"drafts"_s, u"testing"_s, u"d1"_s}));
    // Not strictly greater, because all three statements can fall within one millisecond.
    EXPECT_GE(rows[0].changedAt, firstTime);
    const std::int64_t nowMs = QDateTime::currentMSecsSinceEpoch();
    // The minute of tolerance also pins the unit: a time in seconds would be about a thousandth of
    // nowMs and fail.
    EXPECT_NEAR(double(rows[0].changedAt), double(nowMs), 60'000.0);
}

TEST_F(SyncCaptureTest, EachCapturedTableQueuesUnderItsCollectionScopeAndKey)
{
    setCapture(true);
    sql(u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, date_time_issued, total_amount, currency, json, source, status, created_at) "
        "VALUES ('production', 'abc', 'P1', 1, 'R1', 'S', 'x', '1', 'EGP', '{}', 'issued', 'pending', 'x')"_s);
    sql(u"INSERT INTO products (id, env, item_code, item_type, name_en, created_at, updated_at) VALUES ('p1', 'testing', 'c', 'EGS', 'Tea', 'x', 'x')"_s);
    sql(u"INSERT INTO saved_receivers (id, type, name, party_json, created_at, updated_at) VALUES ('r1', 'business', 'Acme', '{}', 'x', 'x')"_s);
    sql(u"INSERT INTO receipt_drafts (id, env, payload, created_at, updated_at) VALUES ('rd1', 'testing', '{}', 'x', 'x')"_s);
    sql(u"INSERT INTO product_categories (id, env, name_en, color, created_at, updated_at) VALUES ('c1', 'testing', 'Drinks', 0, 'x', 'x')"_s);
    sql(u"INSERT INTO submissions (id, env, submitted_at, overall_status, documents_json) VALUES ('s1', 'testing', 'x', 'valid', '[]')"_s);
    // Collection names differ from table names, receipts are keyed by uuid, and saved_receivers is
    // written without an env, so its scope is empty.
    EXPECT_EQ(outbox(), (QList<OutboxEntry>{{u"customers"_s, u""_s, u"r1"_s},
                                            {u"productCategories"_s, u"testing"_s, u"c1"_s},
                                            {u"products"_s, u"testing"_s, u"p1"_s},
                                            {u"receiptDrafts"_s, u"testing"_s, u"rd1"_s},
                                            {u"receipts"_s, u"production"_s, u"abc"_s},
                                            {u"submissions"_s, u"testing"_s, u"s1"_s}}));
    // Without this the entry from the insert would satisfy the check after the delete, as both
    // have the same collection, scope and key.
    clearOutbox();
    sql(u"DELETE FROM products WHERE id = 'p1'"_s);
    EXPECT_EQ(outbox(), (QList<OutboxEntry>{{u"products"_s, u"testing"_s, u"p1"_s}}));
}

TEST_F(SyncCaptureTest, ReceiverUpdatesCountOnlyForThePartyColumns)
{
    // Inserted before capture is switched on, so that the insert itself queues nothing.
    sql(u"INSERT INTO saved_receivers (id, type, name, party_json, created_at, updated_at) VALUES ('r1', 'business', 'Acme', '{}', 'x', 'x')"_s);
    setCapture(true);
    sql(u"UPDATE saved_receivers SET last_used_at = 'y', updated_at = 'y' WHERE id = 'r1'"_s);
    EXPECT_TRUE(outbox().isEmpty());
    sql(u"UPDATE saved_receivers SET name = 'Acme Ltd' WHERE id = 'r1'"_s);
    EXPECT_EQ(outbox(), (QList<OutboxEntry>{{u"customers"_s, u""_s, u"r1"_s}}));
}

TEST_F(SyncCaptureTest, SettingsAreQueuedOnlyWhenASharedFieldChanges)
{
    setCapture(true);
    const QList<OutboxEntry> queued = {{u"settings"_s, u""_s, u"defaults"_s}};

    runTask(db().writeValue(u"app_settings"_s, settings(u"ar"_s, u"14"_s)));
    EXPECT_EQ(outbox(), queued) << "first write";
    clearOutbox();

    runTask(db().writeValue(u"app_settings"_s, settings(u"en"_s, u"14"_s)));
    EXPECT_TRUE(outbox().isEmpty()) << "a language-only write is per device";

    runTask(db().writeValue(u"app_settings"_s, settings(u"en"_s, u"5"_s)));
    EXPECT_EQ(outbox(), queued) << "a new tax rate";
    clearOutbox();

    // The first write has a valid old value and a broken new one, the second the reverse. Both
    // must succeed and queue nothing, even though the rate goes from 5 to 0 across them.
    runTask(db().writeValue(u"app_settings"_s, u"not json"_s));
    runTask(db().writeValue(u"app_settings"_s, settings(u"en"_s, u"0"_s)));
    EXPECT_TRUE(outbox().isEmpty()) << "an old or new value that is no JSON";

    runTask(db().writeValue(u"language"_s, u"ar"_s));
    runTask(db().writeValue(u"issuer_profile:testing"_s, u"{}"_s));
    runTask(db().deleteValue(u"app_settings"_s));
    EXPECT_TRUE(outbox().isEmpty()) << "other keys and deleting the settings";
}

} // namespace
} // namespace ravlo::test
