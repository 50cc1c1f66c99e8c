// A drafts table whose pages are damaged: the list of drafts fails with the damage instead of
// reading as no drafts.
#include "data/local/database/database_fixture.h"

#include "core/errors/failure.h"
#include "data/repositories/draft_repository_impl.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using DamagedDraftsTest = DatabaseTest;

TEST_F(DamagedDraftsTest, AListOfDraftsOnDamagedPagesFailsWithTheDamage)
{
    ManualClock clock{DateTime::utc(2024, 3, 1, 9, 0, 0)};
    {
        DraftRepositoryImpl drafts(db(), clock);
        // Long enough that its payload runs over several pages of its own.
        InvoiceDraft d;
        d.id = u"long"_s;
        d.receiver.name = QString(20000, u'ن');
        runTask(drafts.save(u"production"_s, d));
    }
    const std::int64_t pageSize = count(u"PRAGMA page_size"_s);
    const std::int64_t pages = count(u"PRAGMA page_count"_s);
    m_db.reset();
    // The payload went last into the file: the overflow page before its last one becomes garbage,
    // and with it the link to the next.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((pages - 2) * pageSize));
    file.write(QByteArray(int(pageSize), '\xA5'));
    file.close();

    DraftRepositoryImpl drafts(db(), clock);
    std::optional<QList<DraftRecord>> listed;
    std::optional<StorageProblem> failed;
    auto subscription = drafts.watchDrafts(u"production"_s)
                            .listen([&](const QList<DraftRecord> &list) { listed = list; },
                                    [&](const Failure &failure) {
                                        const auto *storage = dynamic_cast<const StorageFailure *>(&failure);
                                        failed = storage ? storage->problem() : StorageProblem::other;
                                    });
    ASSERT_TRUE(waitUntil([&] { return listed || failed; }));
    EXPECT_FALSE(listed) << "listed " << listed->size() << " drafts";
    EXPECT_EQ(failed, StorageProblem::damaged);
}

} // namespace
} // namespace ravlo::test
