/*
 * Checks that receipt drafts are stored per environment, listed with the latest saved first, and
 * survive bad rows. Tests save through one repository object and read through another over the
 * same database, so what they see comes from the table. The manual clock moves only when a test
 * advances it, which makes creation and update times exact. A second, production environment
 * shares the table to show where the two are kept apart.
 */
#include "receipt_fixture.h"

#include "core/errors/failure.h"
#include "data/repositories/receipt_draft_repository_impl.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;
using namespace std::chrono_literals;

namespace {

class ReceiptDraftRepositoryTest : public ReceiptRepositoryTest
{
protected:
    // Makes a new repository on each call, so nothing a test reads can come from members of the
    // object that saved it.
    std::shared_ptr<ReceiptDraftRepositoryImpl> drafts(const EtaEnvironment &env)
    {
        return ReceiptDraftRepositoryImpl::create(database(), env, clock);
    }
    std::shared_ptr<ReceiptDraftRepositoryImpl> drafts() { return drafts(environment); }

    static ReceiptDraft draft(const QString &id)
    {
        ReceiptDraft d = saleReceipt();
        d.id = id;
        return d;
    }

    // The total is handed over beside the draft and need not match its lines.
    void save(const QString &id, const QString &total = u"10"_s)
    {
        runTask(drafts()->save(draft(id), u"EGP"_s, total));
    }

    // The ids of the first list the watch gives.
    QStringList watchedIds()
    {
        std::optional<QList<SavedReceiptDraft>> first;
        // Later lists are ignored, so the result is the state at the time of listening. The test
        // does not hold on to the repository while it waits.
        auto subscription = drafts()->watch().listen([&](const QList<SavedReceiptDraft> &list) {
            if (!first)
                first = list;
        });
        // If no list arrives in time this expectation fails and the ids come back empty.
        EXPECT_TRUE(waitUntil([&] { return first.has_value(); }));
        QStringList ids;
        for (const SavedReceiptDraft &d : first.value_or(QList<SavedReceiptDraft>()))
            ids.append(d.draft.id);
        return ids;
    }

    const EtaEnvironment production = EtaEnvironment::production();
};

TEST_F(ReceiptDraftRepositoryTest, ReadsBackWhatWasSaved)
{
    save(u"d1"_s, u"114.5"_s);

    const SavedReceiptDraft found = runTask(drafts()->find(u"d1"_s)).value();
    // The clock has not moved since the save, so both times equal the current one.
    EXPECT_EQ(found, (SavedReceiptDraft{draft(u"d1"_s), u"114.5"_s, u"EGP"_s, clock.nowUtc(), clock.nowUtc()}));
}

TEST_F(ReceiptDraftRepositoryTest, ResavingKeepsTheCreationTimeAndMovesTheDraftToTheTop)
{
    const DateTime created = clock.nowUtc();
    save(u"d1"_s);
    clock.advance(1min);
    save(u"d2"_s);
    clock.advance(1min);
    // d1 is created at minute 0 and d2 at minute 1, then d1 is saved again at minute 2. Sorting by
    // creation, newest first, would put d2 on top.
    save(u"d1"_s, u"20"_s);

    const SavedReceiptDraft found = runTask(drafts()->find(u"d1"_s)).value();
    EXPECT_EQ(found.createdAt, created);
    EXPECT_EQ(found.updatedAt, clock.nowUtc());
    EXPECT_EQ(found.totalAmount, u"20"_s);
    EXPECT_EQ(watchedIds(), (QStringList{u"d1"_s, u"d2"_s}));
}

TEST_F(ReceiptDraftRepositoryTest, AnIdOfAnotherEnvironmentIsRefusedAndBothRowsStay)
{
    runTask(drafts(production)->save(draft(u"d1"_s), u"USD"_s, u"5"_s));
    // Without this step, a refused save that still touched the other row's update time would go
    // unnoticed.
    clock.advance(1min);

    EXPECT_THROW(runTask(drafts()->save(draft(u"d1"_s), u"EGP"_s, u"10"_s)), StorageFailure);

    EXPECT_EQ(runTask(drafts()->find(u"d1"_s)), std::nullopt);
    const SavedReceiptDraft kept = runTask(drafts(production)->find(u"d1"_s)).value();
    EXPECT_EQ(kept.currency, u"USD"_s);
    EXPECT_EQ(kept.updatedAt, kept.createdAt);
    // The one row left is the production draft, so the refused save added nothing.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM receipt_drafts"_s), 1);
}

TEST_F(ReceiptDraftRepositoryTest, AnUnreadableRowIsLeftOutWithOneWarningPerRead)
{
    save(u"good"_s);
    save(u"bad"_s);
    // The JSON lacks its closing brace, so parsing fails while the row and its id stay in place.
    runTask(db().execute(u"UPDATE receipt_drafts SET payload = '{\"lines\": 5' WHERE id = 'bad'"_s));
    LogCapture log(u"Receipts");

    EXPECT_EQ(watchedIds(), QStringList{u"good"_s});
    EXPECT_EQ(runTask(drafts()->find(u"bad"_s)), std::nullopt);

    const QStringList warnings = log.lines(LogLevel::warning);
    // One warning comes from the list and one from find.
    ASSERT_EQ(warnings.size(), 2);
    for (const QString &w : warnings)
        EXPECT_TRUE(w.startsWith(u"Unreadable receipt draft bad: "_s)) << w.toStdString();

    // Saving it again writes it anew.
    clock.advance(1min);
    // Unlike a readable draft, this one does not keep its old creation time: it gets the time of
    // the new save.
    save(u"bad"_s);
    EXPECT_EQ(runTask(drafts()->find(u"bad"_s)).value().createdAt, clock.nowUtc());
}

TEST_F(ReceiptDraftRepositoryTest, RemovesOnlyWithinItsEnvironment)
{
    runTask(drafts(production)->save(draft(u"p1"_s), u"EGP"_s, u"1"_s));
    save(u"d1"_s);

    // p1 belongs to production, so this changes nothing, and neither does removing an id that does
    // not exist.
    runTask(drafts()->remove(u"p1"_s));
    runTask(drafts()->remove(u"d1"_s));
    runTask(drafts()->remove(u"missing"_s));

    EXPECT_TRUE(watchedIds().isEmpty());
    EXPECT_TRUE(runTask(drafts(production)->find(u"p1"_s)).has_value());
}

} // namespace
