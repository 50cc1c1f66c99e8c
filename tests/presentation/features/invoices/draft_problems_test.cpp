/*
 * Checks the number of errors counted for each stored draft, and the selection, row and send bar
 * texts that go with it. Drafts are stored in a real database through the fixture,
 * draftProblemsProvider counts them, and the tests wait until the counts meet a condition. Several
 * tests compare those counts with ones made on the spot by the calculator and the validator, so
 * both sides must see the same clock, threshold and signer. A minute's turn is played by moving
 * the clock first and invalidating the provider after it. The tests of texts and selection need no
 * database and call their functions with plain values.
 */
#include "invoices_fixture.h"

#include "domain/services/invoice_calculator.h"
#include "domain/services/invoice_validator.h"
#include "l10n/formats.h"
#include "support/softhsm_token.h"

#include <QFile>

#include <array>
#include <QLocale>
#include "presentation/features/invoices/draft_row_texts.h"
#include "presentation/features/invoices/send_bar_texts.h"
#include "support/time_scale.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class DraftProblemsTest : public ::testing::Test, public InvoicesFixture
{
protected:
    void SetUp() override
    {
        // The connection comes first, since drafts are stored under the environment key that env()
        // reads from the container.
        connect();
        // The callback is empty because the tests read the provider themselves; what counts is
        // that somebody listens for as long as the test runs.
        watching = c().listen<AsyncValue<DraftProblems>>(services->invoices.draftProblemsProvider, [](const auto &) {});
    }

    // The counts once they cover the drafts now stored.
    DraftProblems problemsWhen(const std::function<bool(const DraftProblems &)> &ready)
    {
        // A timeout is recorded as a failure but does not stop the test: the function then returns
        // whatever is there, or an empty map, and the caller's own expectations show the
        // difference.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const auto v = c().read(services->invoices.draftProblemsProvider);
                // Having a value is not enough while the provider is loading, for that value may
                // belong to the state before the last change.
                return !v.isLoading() && v.value && ready(*v.value);
            },
            5000));
        return c().read(services->invoices.draftProblemsProvider).value.value_or(DraftProblems());
    }

    // The drafts stored together, as drafts.
    void storeAll(const QList<InvoiceDraft> &drafts)
    {
        // One call saves the whole list, so hundreds of drafts do not each wait for a task of
        // their own as they would with store().
        QList<DraftToSave> saving;
        for (const InvoiceDraft &d : drafts)
            saving.append(DraftToSave{d, std::nullopt});
        runTask(c().read(services->repositories.draftRepositoryProvider)->saveWithStatus(env(), saving, DraftStatus::draft));
    }

    // The counts of calculating and validating each draft now, directly.
    DraftProblems directCounts(const QList<InvoiceDraft> &drafts, const Decimal &threshold)
    {
        // The same calculator, code tables and signer state as the container's are used here, but
        // the threshold comes from the caller. A test can thus work out the counts it expects
        // before or after it saves the setting.
        const auto tables = c().read(services->root.codeTablesProvider);
        const auto calculator = c().read(services->signing.invoiceCalculatorProvider);
        // The time is taken at the call, so the result holds for this position of the clock and
        // has to be made again after each move.
        ValidationContext context{.codeTables = *tables, .now = clock.now()};
        context.receiverIdThreshold = threshold;
        context.signerAvailable = c().read(services->signing.documentSignerProvider)->isAvailable();
        DraftProblems expected;
        for (const InvoiceDraft &d : drafts) {
            int errors = 0;
            for (const ValidationIssue &issue : InvoiceValidator::validate(d, calculator->calculate(d), context))
                errors += issue.severity == IssueSeverity::error;
            // A draft without errors is entered with 0. Comparing whole maps therefore also checks
            // which drafts have a count at all.
            expected.insert(d.id, errors);
        }
        return expected;
    }

    // The minute turns: the counts are asked for again, as the entry's timer does.
    void turnMinute(std::chrono::seconds by = std::chrono::seconds(60))
    {
        // The clock moves before the invalidation, so that the new count sees the later time; the
        // other way round it could still run with the old one.
        clock.advance(by);
        c().invalidate(services->invoices.draftProblemsProvider);
    }

    // As a member of the derived class it is destroyed before the fixture base, so listening ends
    // while the services still exist.
    Subscription watching;
};

TEST_F(DraftProblemsTest, CountsErrorsOfPlainDraftsOnlyAndWarningsNever)
{
    // Serves as the control: nothing in it is changed, so its count has to be 0.
    store(validDraft(u"valid"_s, u"INV-1"_s));
    InvoiceDraft yesterday = validDraft(u"yesterday"_s, u"INV-2"_s);
    // With the clock at 10 March 10:30 UTC this gives 9 March 08:30.
    yesterday.dateTimeIssued = clock.now().toUtc().addSecs(-26 * 3600); // only a warning
    store(yesterday);
    InvoiceDraft broken = validDraft(u"broken"_s, u"INV-3"_s);
    // The empty receiver name and the empty line description are one error each, which makes the 2
    // expected below.
    broken.receiver.name.clear();
    broken.lines.first().description.clear();
    store(broken);
    store(validDraft(u"sent"_s, u"INV-4"_s), DraftStatus::submitted);

    // Four drafts are stored, but the submitted one gets no entry, so the counts are complete at
    // three.
    const DraftProblems p = problemsWhen([](const DraftProblems &p) { return p.size() == 3; });
    // The default of -1 tells a missing entry from a count of 0; with the plain default of 0 a
    // draft that was not counted would pass.
    EXPECT_EQ(p.value(u"valid"_s, -1), 0);
    EXPECT_EQ(p.value(u"yesterday"_s, -1), 0);
    EXPECT_EQ(p.value(u"broken"_s, -1), 2);
    EXPECT_FALSE(p.contains(u"sent"_s));

    // Ready means a plain draft whose count is 0: the warning does not keep "yesterday" out, while
    // "broken" and "sent" are missing.
    const QList<DraftSummary> ready = readyDrafts(*services);
    QStringList ids;
    for (const DraftSummary &d : ready)
        ids << d.id;
    // Sorted because the order of the ready drafts is not what is checked here.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u"valid"_s, u"yesterday"_s}));
}

TEST_F(DraftProblemsTest, AVersion10DraftIsReadyUneditedOnceASignerIsSetUp)
{
    store(validDraft(u"signed"_s, u"INV-1"_s, u"1.0"_s));
    DraftProblems p = problemsWhen([](const DraftProblems &p) { return p.contains(u"signed"_s); });
    // The fixture passes an empty list of token libraries, so no signer is available yet. Apart
    // from its version the draft is the same as the valid 0.9 one, so the single error comes from
    // the version.
    EXPECT_EQ(p.value(u"signed"_s), 1);

    // The check without a signer has already run at this point; only the second half depends on
    // the library being installed.
    if (!QFile::exists(QString::fromLatin1(SoftHsmToken::libraryPath)))
        GTEST_SKIP() << "SoftHSM2 is not installed";
    SigningSettings settings;
    settings.libraryPath = QString::fromLatin1(SoftHsmToken::libraryPath);
    // The settings are loaded before they are replaced, so that a load still under way does not
    // meet the save.
    loaded(services->settings.signingSettingsProvider);
    runTask(c().read(services->settings.signingSettingsProvider.holder())->save(settings));
    ASSERT_TRUE(c().read(services->signing.documentSignerProvider)->isAvailable());
    // The draft is not stored again: the new settings alone must bring its count from 1 to 0. The
    // -1 keeps a missing entry from ending the wait.
    p = problemsWhen([](const DraftProblems &p) { return p.value(u"signed"_s, -1) == 0; });
    EXPECT_EQ(p.value(u"signed"_s), 0);
}

TEST_F(DraftProblemsTest, AnEditCountsThatDraftAgainAndTheMinuteTurningCountsThemAll)
{
    // Issued four minutes after now: in the future by less than a few minutes, still an error.
    InvoiceDraft soon = validDraft(u"soon"_s, u"INV-1"_s);
    // 360 seconds ahead is more than the five minutes allowed, hence one error. The test later
    // moves the clock by 1 and by 180 seconds, which leaves 179 and makes the time acceptable.
    soon.dateTimeIssued = clock.now().toUtc().addSecs(6 * 60);
    store(soon);
    store(validDraft(u"other"_s, u"INV-2"_s));
    DraftProblems p = problemsWhen([](const DraftProblems &p) { return p.size() == 2; });
    EXPECT_EQ(p.value(u"soon"_s), 1);

    // The same id replaces the stored draft, and the cleared name gives it the one error waited
    // for below.
    InvoiceDraft fixed = validDraft(u"other"_s, u"INV-2"_s);
    fixed.receiver.name.clear();
    // Kept counts go by a draft's update time, so a second passes before the edit is stored;
    // otherwise both versions could carry the same time.
    clock.advance(std::chrono::seconds(1));
    store(fixed);
    p = problemsWhen([](const DraftProblems &p) { return p.value(u"other"_s) == 1; });
    EXPECT_EQ(p.value(u"other"_s), 1);

    // Unedited, the future draft becomes valid once its time has come.
    turnMinute(std::chrono::minutes(3));
    p = problemsWhen([](const DraftProblems &p) { return p.value(u"soon"_s, -1) == 0; });
    EXPECT_EQ(p.value(u"soon"_s), 0);
}

// The minute's turn counts from what is kept: a draft whose stored row can no longer be read, under
// the same update time, keeps its count, which follows the time.
TEST_F(DraftProblemsTest, TheMinuteTurningReadsNoDraft)
{
    InvoiceDraft soon = validDraft(u"soon"_s, u"INV-1"_s);
    // 330 seconds ahead is 30 too many, and one turn of the minute leaves 270, which is allowed.
    // The cleared name is an error that time does not cure, so the count goes from 2 to 1, not to
    // 0.
    soon.dateTimeIssued = clock.now().toUtc().addSecs(330);
    soon.receiver.name.clear();
    store(soon);
    EXPECT_EQ(problemsWhen([](const DraftProblems &p) { return p.contains(u"soon"_s); }).value(u"soon"_s), 2);
    // The payload becomes JSON that is no draft, while the update time in the row stays as it was.
    // Reading the row again would leave the draft without a count, so the 1 expected below can
    // only come from what was kept.
    sql(u"UPDATE drafts SET payload = '[1]' WHERE id = 'soon'"_s);

    turnMinute();
    const DraftProblems p = problemsWhen([](const DraftProblems &p) { return p.value(u"soon"_s, -1) == 1; });
    EXPECT_EQ(p, (DraftProblems{{u"soon"_s, 1}}));
}

// The kept counts equal counts made afresh, step after step: drafts of every kind of problem and
// issue times on both sides of the five minutes allowed ahead, through minute turns, edits,
// deletes, a draft sent and a moved threshold.
TEST_F(DraftProblemsTest, KeptCountsEqualCountsMadeAfreshThroughEditsDeletesAndMinuteTurns)
{
    // Seconds ahead of the first count's time: each minute's turn takes some of them past the limit.
    const std::array<int, 10> ahead{299, 300, 301, 359, 361, 419, 421, 540, 900, -26 * 3600};
    QList<InvoiceDraft> drafts;
    // The issue time repeats every 10 drafts and the kind of problem every 6, so 60 drafts hold 30
    // different pairs, each of them twice.
    for (int n = 0; n < 60; ++n) {
        InvoiceDraft d = validDraft(u"d"_s + QString::number(n), u"INV-"_s + QString::number(n));
        d.dateTimeIssued = clock.now().toUtc().addSecs(ahead[std::size_t(n) % ahead.size()]);
        switch (n % 6) {
        case 1:
            d.receiver.name.clear();
            break;
        case 2:
            // Takes back the time set above the switch, so these drafts have no issue time for the
            // clock to act on.
            d.dateTimeIssued.reset();
            break;
        case 3:
            d.receiver = PartyDraft{PartyType::person, {}, u"مشترٍ"_s, AddressDraft{}};
            // The price grows with n, from 3000 for d3 to 57000 for d57, so that the person drafts
            // lie at different distances from a threshold.
            d.lines.first().unitPrice = Decimal(n * 1000);
            break;
        case 4:
            d.lines.first().description.clear();
            d.lines.first().unitType = u"??"_s;
            break;
        default:
            break;
        }
        drafts.append(d);
    }
    storeAll(drafts);
    auto repository = c().read(services->repositories.draftRepositoryProvider);

    AppSettings settings = *loaded(services->settings.appSettingsProvider).value;
    Decimal threshold = settings.effectiveReceiverIdThreshold();
    // Captures the list and the threshold by reference, so every step compares with the drafts as
    // edited so far and with the threshold then in force. The step's name goes into the failure
    // message.
    const auto expectFresh = [&](const std::string &step) {
        const DraftProblems expected = directCounts(drafts, threshold);
        EXPECT_EQ(problemsWhen([&](const DraftProblems &p) { return p == expected; }), expected) << step;
        return expected;
    };
    const DraftProblems first = expectFresh("first count");
    // Hands out a reference into the list, so an edit made through it changes both what is stored
    // and what the direct count sees. The id must still be in the list.
    const auto byId = [&](const QString &id) -> InvoiceDraft & {
        return *std::find_if(drafts.begin(), drafts.end(), [&](const InvoiceDraft &d) { return d.id == id; });
    };

    for (int minute = 1; minute <= 7; ++minute) {
        turnMinute();
        switch (minute) {
        case 2: // edits: an issue time moved ahead, a name fixed, a line broken
            // As the kept counts go by the update time, the edits are stored a second after the
            // turn.
            clock.advance(std::chrono::seconds(1));
            // The time is an error at this step, and at the next turn it is 270 seconds ahead and
            // no longer one. An edited draft must therefore go on following the clock.
            byId(u"d0"_s).dateTimeIssued = clock.now().toUtc().addSecs(330);
            byId(u"d1"_s).receiver.name = u"Buyer Co"_s;
            byId(u"d5"_s).lines.first().quantity.reset();
            for (const QString &id : {u"d0"_s, u"d1"_s, u"d5"_s})
                store(byId(id));
            break;
        case 3: // deletes, and a draft sent
            for (const QString &id : {u"d3"_s, u"d8"_s}) {
                runTask(repository->remove(id));
                // Each change to the database is repeated in the list, because the direct counts
                // are made from the list alone.
                drafts.removeIf([&](const InvoiceDraft &d) { return d.id == id; });
            }
            // A sent draft is no longer a plain one, so its entry has to go just as those of the
            // deleted drafts do.
            runTask(repository->updateStatus(u"d9"_s, DraftStatus::submitted));
            drafts.removeIf([](const InvoiceDraft &d) { return d.id == u"d9"; });
            break;
        case 5: // a threshold that the individuals' totals cross
            // With d3 and d9 gone, the person drafts left have unit prices from 15000 to 57000,
            // all above the new threshold.
            threshold = Decimal(10'000);
            settings.receiverIdThreshold = threshold;
            runTask(c().read(services->settings.appSettingsProvider.holder())->save(settings));
            break;
        default:
            break;
        }
        expectFresh("minute " + std::to_string(minute));
    }
    // Time passed and the counts moved with it.
    EXPECT_NE(directCounts(drafts, threshold), first);
}

// A draft that cannot be read has no count; the other drafts are counted all the same.
TEST_F(DraftProblemsTest, ADraftThatCannotBeReadLeavesTheOthersCounted)
{
    store(validDraft(u"valid"_s, u"INV-1"_s));
    // Written as raw SQL because the repository stores whole drafts and could not produce this
    // payload. The environment key has to match, or the row would not belong to the drafts being
    // counted.
    sql(u"INSERT INTO drafts (id, env, document_type, status, payload, created_at, updated_at) VALUES ('bad', '"_s + env()
        + u"', 'i', 'draft', '[1]', '2026-03-10T09:00:00.000Z', '2026-03-10T09:00:00.000Z')"_s);
    // Waits until both rows are listed. Otherwise the counts could be judged before the unreadable
    // row was noticed, and the test would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return loaded(services->repositories.draftsProvider).value->size() == 2; }, 5000));
    const DraftProblems p = problemsWhen([](const DraftProblems &p) { return p.contains(u"valid"_s); });
    // The unreadable draft is left out and not entered with 0, which would make it look ready.
    EXPECT_EQ(p, (DraftProblems{{u"valid"_s, 0}}));
    EXPECT_FALSE(c().read(services->invoices.draftProblemsProvider).error);
}

// The counts made on the thread pool are those of calculating and validating each draft directly,
// for drafts of every kind of problem, across the chunks the drafts are read in, and again after a
// settings change that moves the receiver id threshold.
TEST_F(DraftProblemsTest, CountsEqualCalculatingAndValidatingEachDraftDirectly)
{
    QList<InvoiceDraft> drafts;
    for (int n = 0; n < 700; ++n) {
        InvoiceDraft d = validDraft(u"d"_s + QString::number(n), u"INV-"_s + QString::number(n));
        switch (n % 8) {
        case 1:
            d.receiver.name.clear();
            break;
        case 2:
            d.lines.first().description.clear();
            d.lines.first().itemCode.clear();
            break;
        case 3:
            d.dateTimeIssued = clock.now().toUtc().addSecs(3600);
            break;
        case 4:
            d.receiver = PartyDraft{PartyType::person, {}, u"مشترٍ"_s, AddressDraft{}};
            // The prices run from 40 for d4 to 6920 for d692, so the threshold of 1000 set later
            // falls among them.
            d.lines.first().unitPrice = Decimal(n * 10);
            break;
        case 5:
            d.documentVersion = u"1.0"_s;
            break;
        case 6:
            // Adds up to four copies of the line and spoils only the last: d14 gets five lines,
            // d30 keeps its single one. An error must be found wherever its line stands.
            for (int i = 0; i < n % 5; ++i)
                d.lines.append(d.lines.first());
            d.lines.last().unitType = u"??"_s;
            break;
        case 7:
            d.lines.first().taxes.clear();
            break;
        default:
            break;
        }
        drafts.append(d);
    }
    storeAll(drafts);

    const auto direct = [&](const Decimal &threshold) { return directCounts(drafts, threshold); };
    AppSettings settings = *loaded(services->settings.appSettingsProvider).value;
    const DraftProblems before = direct(settings.effectiveReceiverIdThreshold());
    // Waiting for the size alone lets a wrong count show up in the comparison as a difference
    // between maps, not just as a timeout.
    EXPECT_EQ(problemsWhen([](const DraftProblems &p) { return p.size() == 700; }), before);
    // Makes sure the equality above is not one between maps made up mostly of zeros.
    EXPECT_GT(std::count_if(before.begin(), before.end(), [](int errors) { return errors > 0; }), 400);

    settings.receiverIdThreshold = Decimal(1000);
    runTask(c().read(services->settings.appSettingsProvider.holder())->save(settings));
    const DraftProblems after = direct(Decimal(1000));
    // Shows that the new threshold does change some counts; if it did not, the check below could
    // pass with the old ones.
    EXPECT_NE(after, before);
    // All 700 entries are there before the setting is saved, so the size says nothing here and the
    // wait has to be for the new counts themselves.
    EXPECT_EQ(problemsWhen([&](const DraftProblems &p) { return p == after; }), after);
}

TEST(DraftSelectionTest, StartsTogglesSelectsAllAndEnds)
{
    DraftSelection s;
    int changes = 0;
    // Each of the five calls that follow, toggle twice, start, selectAll and end, is expected to
    // emit once.
    QObject::connect(&s, &DraftSelection::changed, [&] { ++changes; });
    EXPECT_FALSE(s.active());
    s.toggle(u"a"_s); // a missing set counts as empty
    EXPECT_EQ(s.selection(), (QSet<QString>{u"a"_s}));
    s.toggle(u"a"_s);
    // Taking out the last id leaves an empty set, not a missing one, so the selection goes on
    // until end() is called.
    EXPECT_EQ(s.selection(), QSet<QString>());
    s.start(u"b"_s);
    EXPECT_EQ(s.selection(), (QSet<QString>{u"b"_s}));
    EXPECT_EQ(s.selectAll({}), QSet<QString>());
    EXPECT_TRUE(s.active()); // still selecting, nothing selected
    s.end();
    EXPECT_FALSE(s.active());
    EXPECT_EQ(changes, 5);
}

// ---- texts of the rows and the send bar

DraftSummary summary(DraftStatus status, const QString &receiver = u"Buyer"_s, const QString &internalId = u"INV-1"_s)
{
    // The texts expected in the tests below are built from these values. The receiver and the
    // internal id are parameters because the title falls back from one to the other.
    DraftSummary d;
    d.id = u"d1"_s;
    d.status = status;
    d.receiverName = receiver;
    d.internalId = internalId;
    d.documentVersion = u"1.0"_s;
    d.documentType = DocumentTypeCode::creditNote;
    d.totalAmount = u"114.00"_s;
    d.updatedAt = DateTime::utc(2024, 1, 31, 9, 0, 0);
    return d;
}

TEST(DraftRowTextsTest, BadgesFollowTheStatusAndTheCount)
{
    const auto &en = lookupAppLocalizations(u"en");
    const auto &ar = lookupAppLocalizations(u"ar");
    struct Case
    {
        const char *name;
        DraftStatus status;
        std::optional<int> problems;
        const AppLocalizations &l10n;
        QString label;
        DraftBadgeTone tone;
    };
    // The Arabic rows take the counts 1, 2, 3 and 11 because each calls for a different plural
    // form: singular, dual, few and many.
    const std::vector<Case> cases{
        {"one problem", DraftStatus::draft, 1, en, u"Fix 1 problem"_s, DraftBadgeTone::warning},
        {"problems", DraftStatus::draft, 4, en, u"Fix 4 problems"_s, DraftBadgeTone::warning},
        {"Arabic one", DraftStatus::draft, 1, ar, u"أصلح مشكلة واحدة"_s, DraftBadgeTone::warning},
        {"Arabic two", DraftStatus::draft, 2, ar, u"أصلح مشكلتين"_s, DraftBadgeTone::warning},
        {"Arabic few", DraftStatus::draft, 3, ar, u"أصلح 3 مشكلات"_s, DraftBadgeTone::warning},
        {"Arabic many", DraftStatus::draft, 11, ar, u"أصلح 11 مشكلة"_s, DraftBadgeTone::warning},
        {"ready", DraftStatus::draft, 0, en, u"Ready"_s, DraftBadgeTone::success},
        {"not counted", DraftStatus::draft, std::nullopt, en, u"Draft"_s, DraftBadgeTone::neutral},
        {"submitting", DraftStatus::submitting, std::nullopt, en, u"Submitting…"_s, DraftBadgeTone::pending},
        {"submitted", DraftStatus::submitted, std::nullopt, ar, u"مُرسَل"_s, DraftBadgeTone::success},
        {"rejected", DraftStatus::rejected, std::nullopt, en, u"Not accepted"_s, DraftBadgeTone::error},
        {"unknown", DraftStatus::unknown, std::nullopt, en, u"Outcome unknown"_s, DraftBadgeTone::warning},
    };
    for (const Case &c : cases) {
        const DraftBadge badge = draftBadge(summary(c.status), c.problems, c.l10n);
        EXPECT_EQ(badge.label, c.label) << c.name;
        EXPECT_EQ(badge.tone, c.tone) << c.name;
        EXPECT_EQ(badge.spinner, c.status == DraftStatus::submitting) << c.name;
        // A count that is not there is treated as 0, so a badge opens the draft only where there
        // is a problem to show.
        EXPECT_EQ(badge.opensDraft, c.problems.value_or(0) > 0) << c.name;
    }
}

// The formats follow the interface language; these cases read English.
class EnglishFormats
{
public:
    EnglishFormats() { Formats::useLocale(QLocale(u"en"_s)); }
    // Sets Arabic outright instead of the locale found at construction, so later tests start from
    // the same language.
    ~EnglishFormats() { Formats::useLocale(QLocale(u"ar"_s)); }
};

TEST(DraftRowTextsTest, TitleNameAndSubtitle)
{
    EnglishFormats english;
    const auto &en = lookupAppLocalizations(u"en");
    const DateTime now = DateTime::utc(2024, 2, 10, 9, 0, 0);
    // The second argument chooses the wide layout, whose subtitle leaves out the document type.
    const DraftRowTexts named = draftRowTexts(summary(DraftStatus::draft), false, now, en);
    EXPECT_EQ(named.title, Formats::isolate(u"Buyer"_s));
    EXPECT_EQ(named.name, u"INV-1"_s);
    // Compares only the beginning, so the wording of the edit time stays out of this test.
    EXPECT_TRUE(named.subtitle.startsWith(u"INV-1 · Credit note · 1.0 · Edited "_s)) << named.subtitle.toStdString();
    EXPECT_EQ(named.amount, u"EGP 114.00"_s);
    const DraftRowTexts wide = draftRowTexts(summary(DraftStatus::draft), true, now, en);
    EXPECT_FALSE(wide.subtitle.contains(u"Credit note"_s));
    // Without a receiver the title is the internal id, stripped of the spaces around it.
    EXPECT_EQ(draftRowTexts(summary(DraftStatus::draft, {}, u" INV-9 "_s), true, now, en).title, u"INV-9"_s);
    // A receiver name of nothing but spaces counts as empty, and with no internal id either the
    // placeholder is used.
    const DraftRowTexts untitled = draftRowTexts(summary(DraftStatus::draft, u"  "_s, {}), true, now, en);
    EXPECT_EQ(untitled.title, u"Untitled draft"_s);
    EXPECT_EQ(untitled.name, u"Untitled draft"_s);
    EXPECT_EQ(cannotSelectText(u"INV-1"_s, en), u"INV-1 can't be selected: fix its problems first"_s);
}

TEST(SendBarTextsTest, SaysWhatSendingWillDo)
{
    EnglishFormats english;
    const auto &en = lookupAppLocalizations(u"en");
    const auto &ar = lookupAppLocalizations(u"ar");
    QList<DraftSummary> many;
    // 51 drafts are enough for a second submission, and at 10 each they add up to 510.00.
    for (int i = 0; i < 51; ++i) {
        DraftSummary d = summary(DraftStatus::draft);
        d.totalAmount = u"10"_s;
        many.append(d);
    }
    const SendBarTexts wide = sendBarTexts(many, std::nullopt, false, en);
    EXPECT_EQ(wide.summary, u"51 selected · EGP 510.00"_s);
    EXPECT_EQ(wide.signing, u"Signed with the USB token on this computer · 2 ETA submissions"_s);
    EXPECT_EQ(wide.button, u"Sign & send 51"_s);
    EXPECT_TRUE(sendBarTexts(many, std::nullopt, false, ar).signing.endsWith(u"عمليتا إرسال إلى المصلحة"_s));
    // The compact bar leaves the number of submissions out.
    EXPECT_EQ(sendBarTexts(many, std::nullopt, true, en).signing, u"Signed with the USB token on this computer"_s);
    EXPECT_EQ(sendBarTexts(many.mid(0, 1), std::nullopt, true, en).summary, u"1 invoice · EGP 10.00"_s);

    QList<DraftSummary> old = many.mid(0, 2);
    for (DraftSummary &d : old)
        d.documentVersion = u"0.9"_s;
    // The signer's name is passed but does not appear: version 0.9 is sent unsigned, so who could
    // sign makes no difference.
    const SendBarTexts unsigned09 = sendBarTexts(old, Formats::isolate(u"Desk"_s), false, en);
    EXPECT_FALSE(unsigned09.signs);
    EXPECT_EQ(unsigned09.button, u"Send 2"_s);
    EXPECT_EQ(unsigned09.signing, u"Version 0.9: sent without a signature"_s);

    // With nothing selected the summary turns into a prompt, and the number of submissions is left
    // out even though the bar is not compact.
    const SendBarTexts none = sendBarTexts({}, std::nullopt, false, en);
    EXPECT_EQ(none.summary, u"Select ready drafts to sign and send them together"_s);
    EXPECT_EQ(none.signing, u"Signed with the USB token on this computer"_s);
    const SendBarTexts remote = sendBarTexts(many.mid(0, 1), Formats::isolate(u"Desk"_s), false, en);
    EXPECT_EQ(remote.signing, u"Signed and sent by "_s + Formats::isolate(u"Desk"_s) + u", your cloud signer · one ETA submission"_s);
    EXPECT_EQ(deleteDraftsTitle(2, ar), u"حذف مسودتين؟"_s);
    EXPECT_EQ(deleteDraftsTitle(3, en), u"Delete 3 drafts?"_s);
}

} // namespace
} // namespace ravlo::test
