/*
 * Exercises the repository of saved receivers against a database, checking both what its calls
 * return and what lands in the saved_receivers columns. The fixture builds one repository on
 * demand over the test database and a manual clock, so timestamps are exact and move only when a
 * test advances the clock. Small builders make the input, and raw SQL plants rows that saving
 * would not produce or reads what a save left behind. The tests cover trimming, timestamps,
 * matching, the watched list, unreadable rows and the entries queued in sync_outbox.
 */
#include "data/local/database/database_fixture.h"

#include "core/logging/logger.h"
#include "data/repositories/receiver_repository_impl.h"

#include "support/log_capture.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// Passes id and name on untrimmed, so tests can feed in padded text. The address is the same for
// each party, which leaves type, id and name as the only differences between two of them.
PartyDraft party(PartyType type, const QString &id, const QString &name)
{
    PartyDraft p;
    p.type = type;
    p.id = id;
    p.name = name;
    p.address.governate = u"Cairo"_s;
    return p;
}

// The mobile number starts empty. Leaving out lastUsedAt means "never used", which a save writes
// as NULL, even over an earlier value.
SavedReceiver receiver(const QString &id, PartyDraft p, std::optional<DateTime> lastUsedAt = std::nullopt)
{
    return SavedReceiver{id, std::move(p), QString(), lastUsedAt};
}

class ReceiverRepositoryTest : public DatabaseTest
{
protected:
    // Built on the first call and then kept, so all calls of a test go through the same instance.
    ReceiverRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<ReceiverRepositoryImpl>(db(), m_clock);
        return *m_repo;
    }
    QString column(const QString &id, const QString &name) { return columnOf(u"saved_receivers"_s, id, name); }
    // Reduces the match to its id, so a case can state its expectation as one string, or nullopt
    // for no match.
    std::optional<QString> matchOf(const PartyDraft &p)
    {
        const std::optional<SavedReceiver> found = runTask(repo().findMatch(p));
        return found ? std::optional<QString>(found->id) : std::nullopt;
    }
    // Goes around the repository with plain SQL. The type column is valid, but party_json has no
    // type, so the row exists and can be selected while its party cannot be rebuilt.
    void storeUnreadable(const QString &id, const QString &name)
    {
        runTask(db().execute(u"INSERT INTO saved_receivers (id, type, name, party_json, created_at, updated_at) "
                             "VALUES (?, 'business', ?, '{\"id\":\"9\",\"name\":\"x\"}', 'x', 'x')"_s,
                             {id, name}));
    }

    // 11:00 in Cairo.
    ManualClock m_clock{DateTime::utc(2024, 3, 1, 9, 0, 0)};
    // Declared after m_clock and therefore destroyed before it. The repository has to see later
    // advances of that clock, so the clock must outlive it.
    std::unique_ptr<ReceiverRepositoryImpl> m_repo;
};

TEST_F(ReceiverRepositoryTest, SavingTrimsThePartyEverywhereAndFindReturnsIt)
{
    SavedReceiver r = receiver(u"r1"_s, party(PartyType::business, u"  123 "_s, u" ACME Trading  "_s));
    r.mobileNumber = u" 0100 "_s;
    runTask(repo().save(r));

    EXPECT_EQ(column(u"r1"_s, u"tax_id"_s), u"123"_s);
    EXPECT_EQ(column(u"r1"_s, u"name"_s), u"ACME Trading"_s);
    EXPECT_EQ(column(u"r1"_s, u"type"_s), u"business"_s);
    EXPECT_EQ(column(u"r1"_s, u"mobile_number"_s), u"0100"_s);
    // The clock stands at 09:00 UTC. The column holds local time with its offset, hence 11:00 and
    // +02:00.
    EXPECT_EQ(column(u"r1"_s, u"created_at"_s), u"2024-03-01T11:00:00.000 +02:00"_s);
    EXPECT_EQ(column(u"r1"_s, u"last_used_at"_s), u"<null>"_s);

    // r still holds the padded text, so the expected value is a copy with the three trimmed fields
    // replaced. Comparing party_json as well shows that trimming comes before the party is
    // serialized, not just before the columns are filled.
    SavedReceiver expected = r;
    expected.party.id = u"123"_s;
    expected.party.name = u"ACME Trading"_s;
    expected.mobileNumber = u"0100"_s;
    EXPECT_EQ(column(u"r1"_s, u"party_json"_s), QString::fromStdString(expected.party.toJson().dump()));
    EXPECT_EQ(runTask(repo().find(u"r1"_s)), expected);
    EXPECT_FALSE(runTask(repo().find(u"nobody"_s)));
}

TEST_F(ReceiverRepositoryTest, SavingAgainKeepsCreationAndReplacesLastUse)
{
    const DateTime used = DateTime::local(2024, 2, 1, 10, 30, 0);
    runTask(repo().save(receiver(u"r1"_s, party(PartyType::person, u""_s, u"Mona"_s), used)));
    EXPECT_EQ(runTask(repo().find(u"r1"_s))->lastUsedAt, used);

    // The second save happens at 11:05 and carries no last use. created_at must stay at 11:00,
    // updated_at moves to 11:05, and last_used_at goes back to NULL instead of keeping the
    // February value.
    m_clock.advance(std::chrono::minutes(5));
    runTask(repo().save(receiver(u"r1"_s, party(PartyType::person, u""_s, u"Mona Ali"_s))));
    EXPECT_EQ(column(u"r1"_s, u"created_at"_s), u"2024-03-01T11:00:00.000 +02:00"_s);
    EXPECT_EQ(column(u"r1"_s, u"updated_at"_s), u"2024-03-01T11:05:00.000 +02:00"_s);
    EXPECT_EQ(column(u"r1"_s, u"last_used_at"_s), u"<null>"_s);
    EXPECT_EQ(runTask(repo().find(u"r1"_s))->party.name, u"Mona Ali"_s);
}

TEST_F(ReceiverRepositoryTest, MarkUsedSetsOnlyTheLastUse)
{
    runTask(repo().save(receiver(u"r1"_s, party(PartyType::business, u"1"_s, u"A"_s))));
    m_clock.advance(std::chrono::hours(1));
    runTask(repo().markUsed(u"r1"_s));
    // An unknown id is neither an error nor a reason to insert a row; the count of 1 at the end
    // depends on this.
    runTask(repo().markUsed(u"nobody"_s));

    const std::optional<SavedReceiver> found = runTask(repo().find(u"r1"_s));
    ASSERT_TRUE(found);
    // The clock is now one hour on, at 12:00 Cairo time. The last use takes that time and reads
    // back as local time, while updated_at stays at 11:00 because marking a use does not count as
    // an edit.
    EXPECT_EQ(found->lastUsedAt, m_clock.now());
    EXPECT_FALSE(found->lastUsedAt->isUtc());
    EXPECT_EQ(column(u"r1"_s, u"updated_at"_s), u"2024-03-01T11:00:00.000 +02:00"_s);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM saved_receivers"_s), 1);
}

TEST_F(ReceiverRepositoryTest, FindMatchUsesTypeAndIdOrElseTheNameOfReceiversWithoutId)
{
    runTask(repo().save(receiver(u"biz"_s, party(PartyType::business, u"123"_s, u"Old name"_s))));
    runTask(repo().save(receiver(u"named"_s, party(PartyType::person, u""_s, u"  acme "_s))));
    // Both fields trim to nothing. This row would be the match for a blank party if blank names
    // were compared at all, which the last case rules out.
    runTask(repo().save(receiver(u"blank"_s, party(PartyType::person, u" "_s, u" "_s))));

    struct Case
    {
        const char *name;
        PartyDraft party;
        std::optional<QString> match;
    };
    // An id decides alone: " 123 " is trimmed and finds biz despite the new name, while 77 finds
    // nobody although a receiver named acme exists. The name counts only when the id is blank, and
    // then the type is ignored, so a foreigner called ACME finds the person stored as acme.
    const QList<Case> cases = {
        {"business by id, whatever its name", party(PartyType::business, u" 123 "_s, u"New name"_s), u"biz"_s},
        {"same id of another party type", party(PartyType::person, u"123"_s, u"Old name"_s), std::nullopt},
        {"no id: by name in any case", party(PartyType::foreigner, u""_s, u"ACME"_s), u"named"_s},
        {"an id never matches by name", party(PartyType::person, u"77"_s, u"acme"_s), std::nullopt},
        {"blank id and name match nobody", party(PartyType::person, u""_s, u"  "_s), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchOf(c.party), c.match);
    }
}

TEST_F(ReceiverRepositoryTest, WatchAllSortsByNameInAnyAsciiCaseAndFollowsChanges)
{
    // Saved out of order and in mixed case on purpose: a plain byte order would put Gamma before
    // beta.
    runTask(repo().save(receiver(u"1"_s, party(PartyType::business, u"1"_s, u"beta"_s))));
    runTask(repo().save(receiver(u"2"_s, party(PartyType::business, u"2"_s, u"Alpha"_s))));
    runTask(repo().save(receiver(u"3"_s, party(PartyType::business, u"3"_s, u"Gamma"_s))));
    // The listener writes to this list by reference, so it is declared before the subscription and
    // destroyed after it.
    QList<QStringList> seen;
    auto subscription = repo().watchAll().listen([&](const QList<SavedReceiver> &list) {
        QStringList names;
        for (const SavedReceiver &r : list)
            names << r.party.name;
        seen.append(names);
    });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], (QStringList{u"Alpha"_s, u"beta"_s, u"Gamma"_s}));

    // Removing a receiver must deliver a fresh, complete list to the running listener, without a
    // new call to watchAll.
    runTask(repo().remove(u"2"_s));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], (QStringList{u"beta"_s, u"Gamma"_s}));
}

TEST_F(ReceiverRepositoryTest, AnUnreadableRowIsLeftOutOfListsWithAWarningButFailsFind)
{
    runTask(repo().save(receiver(u"good"_s, party(PartyType::person, u""_s, u"acme"_s))));
    storeUnreadable(u"bad"_s, u"Acme"_s); // no party type
    // Here the JSON itself parses but is an array instead of an object, a second way for a row to
    // be unreadable.
    runTask(db().execute(u"INSERT INTO saved_receivers (id, type, tax_id, name, party_json, created_at, updated_at) "
                         "VALUES ('array', 'person', '', 'acme', '[]', 'x', 'x')"_s));

    // Capturing starts before the first read, since the warnings are written while rows are being
    // read.
    LogCapture log(u"ReceiverRepository");
    QList<QList<SavedReceiver>> seen;
    auto subscription = repo().watchAll().listen([&](const QList<SavedReceiver> &list) { seen.append(list); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    ASSERT_EQ(seen[0].size(), 1);
    EXPECT_EQ(seen[0][0].id, u"good"_s);

    // The other customer saved without id is still found past the unreadable ones.
    EXPECT_EQ(matchOf(party(PartyType::person, u""_s, u"ACME"_s)), u"good"_s);
    const QStringList warnings = log.lines(LogLevel::warning);
    // Two unreadable rows, each met once by the watched list and once by the name search, make 2 x
    // 2 = 4 warnings.
    ASSERT_EQ(warnings.size(), 4) << warnings.join(u" | "_s).toStdString();
    EXPECT_TRUE(warnings[0].startsWith(u"Unreadable saved receiver "_s));

    // A direct lookup of an unreadable row throws, so it cannot be mistaken for an unknown id,
    // which gives an empty result. The rows also stay in the table: one good and two unreadable
    // make 3.
    EXPECT_ANY_THROW(runTask(repo().find(u"bad"_s)));
    EXPECT_ANY_THROW(runTask(repo().find(u"array"_s)));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM saved_receivers"_s), 3);
}

TEST_F(ReceiverRepositoryTest, OnlyChangesOfTheCustomerAreQueuedForSync)
{
    runTask(db().execute(u"INSERT INTO sync_control (id, capture) VALUES (1, 1)"_s));
    // Joins the three columns with colons. An empty scope leaves two colons in a row, as in
    // customers::r1.
    const auto outbox = [&] {
        return runTask(db().select(u"SELECT collection || ':' || scope || ':' || record_key FROM sync_outbox"_s, {},
                                   [](const SqlRow &r) { return r.text(0); }));
    };
    const SavedReceiver r = receiver(u"r1"_s, party(PartyType::business, u"1"_s, u"A"_s));
    runTask(repo().save(r));
    EXPECT_EQ(outbox(), QList<QString>{u"customers::r1"_s});

    // Emptied so that the next check sees only entries added from here on.
    runTask(db().execute(u"DELETE FROM sync_outbox"_s));
    runTask(repo().markUsed(u"r1"_s));
    // markUsed stored 11:00, so the clock moves on to give the next save a different last use,
    // 11:01, with the same party.
    m_clock.advance(std::chrono::minutes(1));
    runTask(repo().save(receiver(u"r1"_s, r.party, m_clock.now()))); // only the last use changes
    EXPECT_TRUE(outbox().isEmpty());

    runTask(repo().save(receiver(u"r1"_s, party(PartyType::business, u"1"_s, u"A renamed"_s))));
    EXPECT_EQ(outbox(), QList<QString>{u"customers::r1"_s});
}

} // namespace
} // namespace ravlo::test
