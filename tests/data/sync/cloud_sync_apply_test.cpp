/*
 * Compares two ways of applying a pulled page by giving both the same random input. A seed
 * determines a Scenario of cloud records and local rows; apply runs a whole sync over it in a
 * fresh database and returns the report together with the tables as text. OnePage stands in for
 * the service and lays the local rows between the push and the pull. The test runs each scenario
 * with and without extra outbox rows and expects equal results.
 */
#include "core/utils/clock.h"
#include "data/local/database/app_database.h"
#include "data/sync/cloud_sync.h"
#include "support/dice.h"
#include "support/run_task.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// One page of records; the local state it meets is laid just before it is asked for, after the
// push, so that nothing of it is pushed first.
class OnePage final : public CloudApi
{
public:
    QCoro::Task<CloudPage> pull(std::int64_t) override
    {
        // The hook is emptied before it runs, so a second pull would not insert the same local
        // rows again.
        if (beforePull)
            std::exchange(beforePull, {})();
        // Returns a copy, so the page stays whole for another pull.
        co_return CloudPage(page);
    }
    // Answers with an empty result list; the scenario's outbox rows do not exist yet when the push
    // is made.
    QCoro::Task<CloudPushResult> push(QList<CloudChange>) override { co_return CloudPushResult{1, {}}; }

    CloudPage page{1, {}, 1, false};
    std::function<void()> beforePull;
};

// Writes a receipt as JSON text by hand, which allows values of odd kinds, chosen escapes and even
// a repeated member. All choices come from the dice, so the same seed gives the same text.
QString receiptData(Dice &dice, int n)
{
    QStringList members;
    // The value is an argument and is drawn before this decides whether to leave the member out,
    // so an omitted member still uses up its draw.
    const auto add = [&](const QString &name, const QString &json) {
        if (!dice.chance(15))
            members << u'"' + name + u"\":"_s + json;
    };
    add(u"posSerial"_s, dice.pick({u"\"SN1\""_s, u"\"\u0633\u0646-\u0662\""_s, u"null"_s}));
    add(u"sequence"_s, dice.pick({QString::number(n), u"7.9"_s, u"-3"_s, u"null"_s, u"1e2"_s}));
    add(u"receiptNumber"_s, u"\"R"_s + QString::number(n) + u'"');
    add(u"dateTimeIssued"_s, dice.pick({u"\"2024-01-31T09:05:00Z\""_s, u"\"2024-02-01T10:00:00.250+02:00\""_s,
                                        u"\"not a time\""_s, u"5"_s}));
    add(u"totalAmount"_s, dice.pick({u"\"10.00\""_s, u"\"1234567.891\""_s, u"null"_s}));
    add(u"buyerName"_s, dice.pick({u"\"\u0634\u0631\u0643\u0629 \\\"\u0627\u0644\u0646\u064a\u0644\\\"\""_s,
                                   u"\"tab\\there\\n\""_s, u"\"\\u00e9\\ud83d\\ude00\""_s}));
    add(u"json"_s, dice.pick({u"\"{\\\"header\\\":{\\\"n\\\":"_s + QString::number(n) + u"}}\""_s, u"\"{}\""_s}));
    add(u"status"_s, dice.pick({u"\"valid\""_s, u"\"pending\""_s, u"\"cancelled\""_s, u"\"submitted\""_s}));
    add(u"extra"_s, dice.pick({u"{\"nested\":[1,2.5,{\"deep\":null}]}"_s, u"[]"_s, u"true"_s}));
    if (dice.chance(5))
        members << u"\"sequence\":\"seven\""_s; // of the wrong kind: the record is refused
    // Varies the order of members; when sequence appears twice, this can also change which of the
    // two comes last.
    if (dice.chance(10))
        std::swap(members.first(), members.last());
    return u'{' + members.join(u',') + u'}';
}

struct Scenario
{
    QList<CloudRecord> records;
    QStringList localSql; // run with capture off, after the push
};

Scenario scenario(std::uint64_t seed)
{
    Dice dice(seed);
    Scenario out;
    constexpr int kKeys = 30;
    for (int k = 0; k < kKeys; ++k) {
        const QString key = u"k"_s + QString::number(k);
        // The receipt, the stored revision and the outbox row are drawn separately for each key,
        // so any combination can meet a record, such as a queued change without its receipt.
        if (dice.chance(40))
            out.localSql << u"INSERT INTO pos_receipts (env, uuid, pos_serial, sequence, receipt_number, type_code, "
                            "date_time_issued, total_amount, currency, json, source, status, created_at) VALUES "
                            "('testing', '"_s + key + u"', 'SN1', "_s + QString::number(k) + u", 'L', 's', "
                            "'2024-01-01T00:00:00.000Z', '1', 'EGP', '{}', 'issued', '"_s
                            + dice.pick({u"pending"_s, u"valid"_s}) + u"', '2024-01-01T00:00:00.000Z')"_s;
        if (dice.chance(40))
            out.localSql << u"INSERT INTO sync_records VALUES ('receipts', 'testing', '"_s + key + u"', "_s
                                + QString::number(1 + dice.below(4)) + u')';
        // These times are spread around the 900 and up that the records are given below, so a
        // local change can be older or newer than the cloud's.
        if (dice.chance(30))
            out.localSql << u"INSERT INTO sync_outbox VALUES ('receipts', 'testing', '"_s + key + u"', "_s
                                + dice.pick({u"500"_s, u"1000"_s, u"1500"_s}) + u')';
    }
    // Fifty records share thirty keys, so at least twenty of them repeat a key already used on the
    // page, and later records meet what earlier ones left.
    for (int n = 0; n < 50; ++n) {
        // Braced initializers are evaluated from left to right, which keeps the order of the draws
        // fixed for a seed.
        CloudRecord record{u"receipts"_s, u"testing"_s, u"k"_s + QString::number(dice.below(kKeys)), 1 + dice.below(5),
                           900 + 100 * dice.below(3), receiptData(dice, n), false};
        if (dice.chance(8))
            record.data.reset(); // deleted in the cloud
        else if (dice.chance(3))
            record.data = u"not json"_s;
        if (dice.chance(3))
            record.scope = u"custom"_s;
        if (dice.chance(3))
            record.unreadable = true;
        // Replaces whatever data was chosen above, including a deletion. An onTill of null or
        // "yes" is not a boolean, which tests the reading of products too.
        if (dice.chance(5)) {
            record.collection = u"products"_s;
            record.data = u"{\"itemCode\":\"EG-"_s + QString::number(n) + u"\",\"onTill\":"_s
                          + dice.pick({u"false"_s, u"null"_s, u"\"yes\""_s}) + u'}';
        }
        out.records << record;
    }
    return out;
}

// Everything a page can change, as text.
QString state(AppDatabase &db)
{
    QString out;
    // Each query is ordered so that equal tables give equal text. The pad rows are left out
    // because only one of the two runs has them.
    for (const QString &sql : {u"SELECT * FROM pos_receipts ORDER BY env, uuid"_s, u"SELECT * FROM products ORDER BY id"_s,
                               u"SELECT * FROM sync_records ORDER BY collection, scope, record_key"_s,
                               u"SELECT * FROM sync_outbox WHERE record_key NOT LIKE 'pad-%' "
                               "ORDER BY collection, scope, record_key"_s}) {
        out += sql + u'\n';
        runTask(db.run([&](SqlSession &s) {
            s.forEachRow(sql, {}, [&](const SqlRow &r) {
                // Marks null apart from an empty text, which would otherwise look the same.
                for (int i = 0; i < r.columnCount(); ++i)
                    out += (r.isNull(i) ? u"<null>"_s : r.text(i)) + u'|';
                out += u'\n';
            });
        }));
    }
    return out;
}

struct Applied
{
    CloudSyncReport report;
    QString state;
};

// The page applied to a fresh file; `padding` unrelated outbox rows are laid beside the scenario's.
Applied apply(const Scenario &scenario, int padding)
{
    // Declared before the database so that it is destroyed after it, when the file is already
    // closed.
    QTemporaryDir dir;
    AppDatabase db(QDir(dir.path()).filePath(u"ravlo.sqlite"_s));
    // A clock that stands still gives both runs the same times, so stored times cannot make them
    // differ.
    const ManualClock clock(DateTime::utc(2024, 3, 1, 12, 0, 0));
    auto api = std::make_shared<OnePage>();
    api->page.records = scenario.records;
    CloudSync engine(db, api, u"device"_s, CloudSyncStore(db), clock);
    runTask(engine.start(1, u"session"_s));
    // The hook refers to locals of this function; that holds because the sync is run to its end
    // before the function returns.
    api->beforePull = [&] {
        runTask(db.transaction([&](SqlSession &s) {
            // With capture on, the receipt inserts would queue outbox rows of their own beside the
            // scenario's. It is turned on again within the same transaction, so the page is
            // applied under the usual setting.
            CloudSyncStore::Sql::setCapture(s, false);
            for (const QString &sql : scenario.localSql)
                s.execute(sql);
            // The padding uses the scope production, which no record has, so it adds to the number
            // of rows without touching any record.
            for (int p = 0; p < padding; ++p)
                s.execute(u"INSERT INTO sync_outbox VALUES ('receipts', 'production', ?, 1)"_s,
                          {u"pad-"_s + QString::number(p)});
            CloudSyncStore::Sql::setCapture(s, true);
        }));
    };
    const CloudSyncReport report = runTask(engine.sync());
    return {report, state(db)};
}

// A page meets its outbox either read at once (no more rows than records) or row by record; the
// revisions of new records are stored ahead of their writes. Whatever the road, the outcome is the
// same: a page with more outbox rows than records (unrelated padding) takes the other road.
TEST(CloudSyncApplyTest, APageEndsTheSameWhetherItsOutboxIsReadAtOnceOrRecordByRecord)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const Scenario s = scenario(seed);
        // At most 30 outbox rows, one for each key, stand against 50 records here; the 200 padding
        // rows of the next run exceed them.
        const Applied atOnce = apply(s, 0);
        const Applied byRecord = apply(s, 200);
        EXPECT_EQ(atOnce.report, byRecord.report) << "seed " << seed;
        EXPECT_EQ(atOnce.state, byRecord.state) << "seed " << seed;
        // Guards against two runs that agree only because neither pulled anything.
        EXPECT_GT(atOnce.report.pulled, 0) << "seed " << seed;
    }
}

} // namespace
} // namespace ravlo::test
