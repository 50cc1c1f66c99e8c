#include "data/local/database/database_fixture.h"

#include "data/repositories/draft_repository_impl.h"
#include "domain/services/draft_problem_counts.h"


#include <random>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

void PrintTo(const DraftSummary &s, std::ostream *out)
{
    *out << "{" << s.id.toStdString() << " internal " << s.internalId.toStdString() << " type " << int(s.documentType)
         << " version " << s.documentVersion.toStdString() << " receiver " << s.receiverName.toStdString() << " total "
         << s.totalAmount.value_or(u"-"_s).toStdString() << " status " << int(s.status) << " issued "
         << (s.dateTimeIssued ? s.dateTimeIssued->toIso8601().toStdString() : "-") << " created " << s.createdAt.microsSinceEpoch()
         << " updated " << s.updatedAt.microsSinceEpoch() << " submission " << s.submissionId.value_or(u"-"_s).toStdString()
         << " uuid " << s.uuid.value_or(u"-"_s).toStdString() << "}";
}

namespace test {
namespace {

QString summaryPayloadOf(const InvoiceDraft &d)
{
    return QString::fromStdString(d.toJson().dump());
}

class DraftSummariesTest : public DatabaseTest
{
protected:
    DraftRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_shared<DraftRepositoryImpl>(db(), m_clock);
        return *m_repo;
    }
    // The summaries the list of whole drafts gives, with each row's creation time.
    QList<DraftSummary> summariesOf(const QList<DraftRecord> &records)
    {
        QList<DraftSummary> summaries;
        for (const DraftRecord &r : records) {
            const QString created = columnOf(u"drafts"_s, r.draft.id, u"created_at"_s);
            summaries.append(summaryOf(r, dateTimeFromSql(created)));
        }
        return summaries;
    }
    void tick() { m_clock.advance(std::chrono::seconds(1)); }

    ManualClock m_clock{DateTime::utc(2024, 3, 1, 9, 0, 0)};
    std::shared_ptr<DraftRepositoryImpl> m_repo;
};

// The summaries are read from columns, the whole drafts from the payloads: through a generated run
// of saves (of every type, version, issue time, padded names), batches that share one update time,
// status changes, removals and payloads changed by another connection, both lists say the same
// in the same order.
TEST_F(DraftSummariesTest, SummariesEqualTheWholeDraftsListThroughGeneratedChanges)
{
    std::mt19937 random(20240302);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList ids = {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s};
    const QList<DraftStatus> statuses = {DraftStatus::draft, DraftStatus::submitting, DraftStatus::submitted,
                                         DraftStatus::rejected, DraftStatus::unknown};
    const auto generated = [&](const QString &id) {
        InvoiceDraft d;
        d.id = id;
        d.documentType = DocumentTypeCode(pick(7));
        d.documentVersion = pick(2) ? u"1.0"_s : u"0.9"_s;
        d.internalId = pick(3) ? u" INV-"_s + QString::number(pick(3)) : QString();
        d.receiver.name = pick(2) ? u"العميل "_s + QString::number(pick(2)) + u' ' : QString();
        if (pick(2))
            d.dateTimeIssued = DateTime::utc(2024, 2, 1 + pick(20), pick(24), pick(60), pick(60));
        return d;
    };

    QList<QList<DraftRecord>> whole;
    QList<QList<DraftSummary>> summaries;
    auto wholeWatch =
        repo().watchDrafts(u"production"_s).listen([&](const QList<DraftRecord> &list) { whole.append(list); });
    auto summaryWatch = repo().watchDraftSummaries(u"production"_s).listen([&](const QList<DraftSummary> &list) {
        summaries.append(list);
    });
    ASSERT_TRUE(waitUntil([&] { return whole.size() == 1 && summaries.size() == 1; }));
    EXPECT_TRUE(summaries.last().isEmpty());

    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        const QString id = ids[pick(ids.size())];
        const qsizetype wholeBefore = whole.size();
        const qsizetype summariesBefore = summaries.size();
        const bool exists = count(u"SELECT COUNT(*) FROM drafts WHERE id = ?"_s, {id}) == 1;
        switch (pick(6)) {
        case 0:
        case 1:
            runTask(repo().save(pick(5) ? u"production"_s : u"preprod"_s, generated(id),
                                pick(3) ? std::optional<QString>(QString::number(pick(900)) + u".50"_s) : std::nullopt));
            break;
        case 2: {
            QList<DraftToSave> batch;
            for (const QString &other : ids.mid(pick(3), 3))
                batch.append(DraftToSave{generated(other), u"10.00"_s});
            runTask(repo().saveWithStatus(u"production"_s, batch, statuses[pick(statuses.size())]));
            break;
        }
        case 3:
            if (!exists)
                continue;
            runTask(repo().updateStatus(id, statuses[pick(statuses.size())],
                                        {.submissionId = pick(2) ? std::optional<QString>(u"S1"_s) : std::nullopt,
                                         .documentUuid = pick(2) ? std::optional<QString>(u"U1"_s) : std::nullopt}));
            break;
        case 4:
            if (!exists)
                continue;
            runTask(repo().remove(id));
            break;
        case 5: {
            if (!exists)
                continue;
            // Another instance of the program saves the draft; this connection's next write makes
            // both watches run.
            {
                AppDatabase otherFile(path());
                DraftRepositoryImpl other(otherFile, m_clock);
                runTask(other.save(u"production"_s, generated(id)));
            }
            runTask(repo().updateStatus(id, DraftStatus::draft));
            break;
        }
        }
        if (pick(2))
            tick();
        ASSERT_TRUE(waitUntil([&] { return whole.size() > wholeBefore && summaries.size() > summariesBefore; }));
        ASSERT_EQ(summaries.last(), summariesOf(whole.last()));
    }
}

// Rows that the repository did not write (cloud sync, a restore, an older or newer program) show
// what their payload holds, as opening them does; only a payload that is no JSON at all differs:
// the summaries list it (opening it fails), the list of whole drafts leaves it out.
TEST_F(DraftSummariesTest, RowsWrittenByOthersShowWhatTheirPayloadHolds)
{
    InvoiceDraft full;
    full.id = u"full"_s;
    full.documentVersion = u"1.0"_s;
    full.dateTimeIssued = DateTime::utc(2024, 2, 3, 4, 5, 6);
    nlohmann::ordered_json bare = nlohmann::ordered_json::object();
    bare["id"] = "bare";
    struct Case
    {
        QString id;
        QString payload;
        QString version;
        std::optional<DateTime> issued;
        bool inWholeList;
    };
    const QList<Case> cases = {
        {u"full"_s, summaryPayloadOf(full), u"1.0"_s, full.dateTimeIssued, true},
        {u"bare"_s, QString::fromStdString(bare.dump()), InvoiceDraft{}.documentVersion, std::nullopt, true},
        {u"broken"_s, u"{not json"_s, InvoiceDraft{}.documentVersion, std::nullopt, false},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        runTask(db().execute(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
                             "VALUES (?, 'production', 'c', 'draft', ?, '2024-01-01T00:00:00.000Z', ?)"_s,
                             {c.id, c.payload, u"2024-01-0"_s + QString::number(i + 1)
                                                   + u"T00:00:00.000Z"_s}));
    }
    QList<DraftSummary> summaries;
    QList<DraftRecord> whole;
    auto summaryWatch = repo().watchDraftSummaries(u"production"_s).listen([&](const QList<DraftSummary> &l) { summaries = l; });
    auto wholeWatch = repo().watchDrafts(u"production"_s).listen([&](const QList<DraftRecord> &l) { whole = l; });
    ASSERT_TRUE(waitUntil([&] { return summaries.size() == 3 && whole.size() == 2; }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto summary = std::find_if(summaries.cbegin(), summaries.cend(), [&](auto &s) { return s.id == c.id; });
        ASSERT_NE(summary, summaries.cend());
        EXPECT_EQ(summary->documentType, DocumentTypeCode::creditNote);
        EXPECT_EQ(summary->documentVersion, c.version);
        EXPECT_EQ(summary->dateTimeIssued, c.issued);
        EXPECT_EQ(summary->createdAt, DateTime::utc(2024, 1, 1));
        const auto record = std::find_if(whole.cbegin(), whole.cend(), [&](auto &r) { return r.draft.id == c.id; });
        EXPECT_EQ(record != whole.cend(), c.inWholeList);
        if (record != whole.cend()) {
            EXPECT_EQ(record->draft.documentVersion, summary->documentVersion);
            EXPECT_EQ(record->draft.dateTimeIssued, summary->dateTimeIssued);
        }
    }
    EXPECT_EQ(summaries.first().id, u"broken"_s);

    // A later change of the content by another writer reaches the columns too.
    full.documentVersion = u"0.9"_s;
    full.dateTimeIssued.reset();
    runTask(db().execute(u"UPDATE drafts SET payload = ? WHERE id = 'full'"_s, {summaryPayloadOf(full)}));
    EXPECT_EQ(columnOf(u"drafts"_s, u"full"_s, u"document_version"_s), u"0.9"_s);
    EXPECT_EQ(columnOf(u"drafts"_s, u"full"_s, u"date_time_issued"_s), u"<null>"_s);
}

// The counts follow the list: a draft is read whole only when it is new to the counts or its
// update time moved, or when the context of the counts changed; other statuses, drafts gone and
// drafts that cannot be read have no count.
TEST_F(DraftSummariesTest, ProblemCountsReadOnlyTheDraftsThatChanged)
{
    const auto draftWithLines = [](const QString &id, int lines) {
        InvoiceDraft d;
        d.id = id;
        d.lines.resize(lines);
        return d;
    };
    // Issued ten minutes ahead of the first round: one error more until its time comes.
    const DateTime first = m_clock.now();
    InvoiceDraft ahead = draftWithLines(u"a"_s, 1);
    ahead.dateTimeIssued = first.addSecs(600);
    runTask(repo().save(u"production"_s, ahead));
    runTask(repo().save(u"production"_s, draftWithLines(u"b"_s, 2)));
    runTask(repo().save(u"production"_s, draftWithLines(u"sent"_s, 3)));
    runTask(repo().updateStatus(u"sent"_s, DraftStatus::submitted));
    runTask(db().execute(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) "
                         "VALUES ('bad', 'production', 'i', 'draft', '[1]', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')"_s));

    QList<DraftSummary> listed;
    auto watch = repo().watchDraftSummaries(u"production"_s).listen([&](const QList<DraftSummary> &l) { listed = l; });
    const auto settle = [&](qsizetype size) { return waitUntil([&] { return listed.size() == size; }); };
    ASSERT_TRUE(settle(4));

    QStringList read;
    int perLine = 1;
    const auto counter = [&](const InvoiceDraft &d) {
        read.append(d.id);
        return DraftTally{int(d.lines.size()) * perLine, d.dateTimeIssued};
    };
    DraftProblemCounts counts(m_repo);
    DateTime now = first;
    const auto expectRound = [&](QHash<QString, int> expected, QStringList expectedReads) {
        read.clear();
        EXPECT_EQ(runTask(counts.counts(listed, counter, now)), expected);
        read.sort();
        EXPECT_EQ(read, expectedReads);
    };
    expectRound({{u"a"_s, 2}, {u"b"_s, 2}}, {u"a"_s, u"b"_s});
    expectRound({{u"a"_s, 2}, {u"b"_s, 2}}, {});
    // A later time counts again from what is kept: 299 s on, the issue time is still too far
    // ahead; 301 s on, it is not.
    now = first.addSecs(299);
    expectRound({{u"a"_s, 2}, {u"b"_s, 2}}, {});
    now = first.addSecs(301);
    expectRound({{u"a"_s, 1}, {u"b"_s, 2}}, {});

    tick();
    runTask(repo().save(u"production"_s, draftWithLines(u"b"_s, 5)));
    ASSERT_TRUE(waitUntil([&] { return listed.first().id == u"b"_s; }));
    expectRound({{u"a"_s, 1}, {u"b"_s, 5}}, {u"b"_s});

    perLine = 10;
    counts.forget();
    expectRound({{u"a"_s, 10}, {u"b"_s, 50}}, {u"a"_s, u"b"_s});

    // Sent, then unsent again: counted anew, as its update time moved.
    tick();
    runTask(repo().updateStatus(u"a"_s, DraftStatus::submitting));
    ASSERT_TRUE(waitUntil([&] { return listed.first().id == u"a"_s; }));
    expectRound({{u"b"_s, 50}}, {});
    tick();
    runTask(repo().updateStatus(u"a"_s, DraftStatus::draft));
    ASSERT_TRUE(waitUntil([&] { return listed.first().status == DraftStatus::draft; }));
    expectRound({{u"a"_s, 10}, {u"b"_s, 50}}, {u"a"_s});

    runTask(repo().remove(u"b"_s));
    ASSERT_TRUE(settle(3));
    expectRound({{u"a"_s, 10}}, {});
}


// A pass walks the list it is given without copying it: the list of every draft is shared with
// the screen's, and a copy of 20,000 drafts held the interface for tens of milliseconds.
TEST_F(DraftSummariesTest, ProblemCountsShareTheListTheyAreGiven)
{
    InvoiceDraft draft;
    draft.id = u"a"_s;
    runTask(repo().save(u"production"_s, draft));
    QList<DraftSummary> listed;
    auto watch = repo().watchDraftSummaries(u"production"_s).listen([&](const QList<DraftSummary> &l) { listed = l; });
    ASSERT_TRUE(waitUntil([&] { return listed.size() == 1; }));

    const QList<DraftSummary> own(listed.cbegin(), listed.cend());
    DraftProblemCounts counts(m_repo);
    auto counting = counts.counts(own, [](const InvoiceDraft &) { return DraftTally{}; }, m_clock.now());
    // The pass waits for its read, still holding the list.
    EXPECT_FALSE(own.isDetached());
    EXPECT_EQ(runTask(std::move(counting)), (QHash<QString, int>{{u"a"_s, 0}}));
}

// Counted together, a few hundred drafts a statement and on the thread pool, the drafts give what
// finding them one by one gives, across the chunks: drafts gone, unreadable or thrown on are left
// out, other statuses carry what the counter makes of them, names are decoded whole.
TEST_F(DraftSummariesTest, CountingDraftsTogetherGivesWhatFindingThemOneByOneGives)
{
    QList<DraftToSave> many;
    QStringList ids;
    for (int n = 0; n < 600; ++n) {
        InvoiceDraft d;
        d.id = u"d"_s + QString::number(n);
        d.lines.resize(n % 7);
        d.receiver.name = u"عميل "_s + QString::number(n);
        if (n % 2 == 0)
            d.dateTimeIssued = DateTime::utc(2024, 5, 1, 9, 0, 0).addSecs(n);
        many.append(DraftToSave{d, std::nullopt});
        ids.append(d.id);
    }
    runTask(repo().saveWithStatus(u"production"_s, many, DraftStatus::draft));
    for (const QString &id : {u"d5"_s, u"d300"_s, u"d599"_s})
        runTask(repo().updateStatus(id, DraftStatus::submitted));
    runTask(db().execute(u"UPDATE drafts SET payload = '[1]' WHERE id = 'd7'"_s));
    runTask(db().execute(u"UPDATE drafts SET payload = '{\"lines\": 3}' WHERE id = 'd400'"_s));
    runTask(db().execute(u"UPDATE drafts SET updated_at = 'yesterday' WHERE id = 'd8'"_s));
    ids << u"gone"_s << u"d1"_s;

    const DraftCounter counter = [](const DraftRecord &r) -> std::optional<DraftTally> {
        if (r.draft.id == u"d13"_s)
            throw std::runtime_error("not countable");
        if (r.status != DraftStatus::draft)
            return std::nullopt;
        return DraftTally{int(r.draft.lines.size() * 1000 + r.draft.receiver.name.size()), r.draft.dateTimeIssued};
    };
    const QHash<QString, DraftCount> together = runTask(repo().countDrafts(ids, counter));
    const QHash<QString, DraftCount> oneByOne = runTask(repo().DraftRepository::countDrafts(ids, counter));
    EXPECT_EQ(together, oneByOne);
    for (const QString &left : {u"d7"_s, u"d8"_s, u"d13"_s, u"d400"_s, u"gone"_s})
        EXPECT_FALSE(together.contains(left)) << left.toStdString();
    EXPECT_EQ(together.size(), 596);
    EXPECT_EQ(together.value(u"d5"_s), (DraftCount{m_clock.nowUtc(), std::nullopt}));
    EXPECT_EQ(together.value(u"d599"_s).tally, std::nullopt);
    EXPECT_EQ(together.value(u"d598"_s),
              (DraftCount{m_clock.nowUtc(), DraftTally{3000 + 8, DateTime::utc(2024, 5, 1, 9, 0, 0).addSecs(598)}}));
    EXPECT_EQ(together.value(u"d597"_s), (DraftCount{m_clock.nowUtc(), DraftTally{2000 + 8, std::nullopt}}));
    EXPECT_EQ(runTask(repo().countDrafts({}, counter)), (QHash<QString, DraftCount>()));
    // One or two drafts, as an autosave brings, are counted without the pool.
    const QStringList few{u"d2"_s, u"d7"_s};
    EXPECT_EQ(runTask(repo().countDrafts(few, counter)), runTask(repo().DraftRepository::countDrafts(few, counter)));
    EXPECT_EQ(runTask(repo().countDrafts(few, counter)).value(u"d2"_s).tally->count, 2000 + 6);
}

} // namespace
} // namespace test
} // namespace ravlo
