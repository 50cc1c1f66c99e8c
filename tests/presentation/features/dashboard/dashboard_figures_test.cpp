/*
 * The functions tested here turn domain data into what the dashboard shows: status shares, today's
 * receipts, the drafts to list, the attention items and the date line. They take their data, and
 * `now` where time matters, as arguments, so no app container or real clock is needed. Small
 * builders make the receipts, drafts and submissions, and tables of named cases feed the
 * parameterised tests. The time zone and the format locale are shared state, so tests of local
 * days and clock text set them before computing anything. Attention items carry callbacks, and
 * their fixture records where these lead.
 */
#include "presentation/features/dashboard/dashboard_figures.h"
#include "domain/entities/submission_highlights.h"

#include "l10n/app_localizations.h"
#include "l10n/formats.h"
#include "presentation/app/router/app_routes.h"

#include "support/scoped_time_zone.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

const AppLocalizations &en() { return AppLocalizationsEn::instance(); }
const AppLocalizations &ar() { return AppLocalizationsAr::instance(); }

// Takes only the statuses a case cares about; every other field of the result keeps its default,
// which leaves `offline` for a test to set itself.
StatusCounts counts(std::map<DocumentStatus, std::int64_t> map)
{
    StatusCounts c;
    c.counts = std::move(map);
    return c;
}

// ---- sent documents

struct ShareCase
{
    // Becomes the suffix of the generated test name, so it must be unique in its table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char *name;
    std::map<DocumentStatus, std::int64_t> counts;
    std::int64_t total;
    const char16_t *share;
};

class ValidShare : public ::testing::TestWithParam<ShareCase>
{
};

// The share is the valid count over the total of the palette's statuses, with at most one decimal:
// 2 of 3 gives 66.7%, while 1 of 4 gives 25% with no trailing zero. A total of 0 gives a dash, as
// there is nothing to divide by.
TEST_P(ValidShare, IsTheValidPartOfThePaletteStatuses)
{
    const SentDocumentsFigures f = SentDocumentsFigures::of(counts(GetParam().counts));
    EXPECT_EQ(f.total, GetParam().total);
    EXPECT_EQ(f.validShare, QString::fromUtf16(GetParam().share));
}

INSTANTIATE_TEST_SUITE_P(
    Dashboard, ValidShare,
    ::testing::Values(
        ShareCase{"two_of_three", {{DocumentStatus::valid, 2}, {DocumentStatus::invalid, 1}}, 3, u"66.7%"},
        ShareCase{"one_of_four", {{DocumentStatus::valid, 1}, {DocumentStatus::cancelled, 3}}, 4, u"25%"},
        ShareCase{"no_documents", {}, 0, u"\u2014"},
        ShareCase{"all_palette_zero", {{DocumentStatus::valid, 0}, {DocumentStatus::rejected, 0}}, 0, u"\u2014"},
        // Documents of unknown status are not part of the total.
        ShareCase{"only_unknown", {{DocumentStatus::unknown, 7}}, 0, u"\u2014"},
        ShareCase{"unknown_left_out", {{DocumentStatus::valid, 1}, {DocumentStatus::unknown, 9}}, 1, u"100%"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SentDocumentsFigures, HighlightsInvalidFromOne)
{
    // A status that is present with a count of 0 must not highlight; the threshold is a count of
    // 1, not the presence of the key.
    EXPECT_FALSE(SentDocumentsFigures::of(counts({{DocumentStatus::invalid, 0}})).invalidHighlight);
    EXPECT_TRUE(SentDocumentsFigures::of(counts({{DocumentStatus::invalid, 1}})).invalidHighlight);
}

TEST(StatusPalette, HoldsTheFiveStatusesInDisplayOrderWithFixedColours)
{
    const auto &palette = statusPalette();
    // The loop below takes its length from the palette, so this array and the colours must have an
    // entry for each palette entry, in the same order.
    const DocumentStatus order[] = {DocumentStatus::valid, DocumentStatus::submitted, DocumentStatus::invalid,
                                    DocumentStatus::rejected, DocumentStatus::cancelled};
    const char *colours[] = {"#2bd4a4", "#7a92f0", "#e5534b", "#f2a516", "#a7b0cf"};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(palette[i].status, order[i]);
        EXPECT_EQ(palette[i].colour.name(), QLatin1StringView(colours[i]));
    }
}

// ---- receipts today

class ReceiptsToday : public ::testing::Test
{
protected:
    // Must stay declared before `now`: members are initialised in declaration order, and
    // DateTime::local has to see the Cairo zone already.
    test::ScopedTimeZone zone{"Africa/Cairo"};
    const DateTime now = DateTime::local(2024, 3, 10, 15, 0, 0);

    // The defaults describe a receipt that counts: POS-1, EGP and valid. Tests then change just
    // the field they are about. The issue time is kept in UTC, so the code under test has to go
    // back to local time to tell the day.
    static LocalReceipt receipt(const QString &uuid, const QString &type, const QString &total, DateTime issued,
                                LocalReceiptStatus status = LocalReceiptStatus::valid)
    {
        LocalReceipt r;
        r.uuid = uuid;
        r.posSerial = u"POS-1"_s;
        r.typeCode = type;
        r.totalText = total;
        r.currency = u"EGP"_s;
        r.status = status;
        r.dateTimeIssued = issued.toUtc();
        return r;
    }
};

TEST_F(ReceiptsToday, CountsTodaysEgpReceiptsWithReturnsSubtracted)
{
    const DateTime today = DateTime::local(2024, 3, 10, 9, 0, 0);
    // The currency is compared without regard to case, so this receipt adds its 10, while the USD
    // one is neither counted nor summed.
    LocalReceipt lower = receipt(u"lower"_s, u"S"_s, u"10"_s, today);
    lower.currency = u"egp"_s;
    LocalReceipt usd = receipt(u"usd"_s, u"S"_s, u"1000"_s, today);
    usd.currency = u"USD"_s;
    // A receipt that has been corrected is left out, because its correction counts in its place:
    // the 75 of "fix" goes in and the 70 of "replaced" does not.
    LocalReceipt replaced = receipt(u"replaced"_s, u"S"_s, u"70"_s, today, LocalReceiptStatus::invalid);
    replaced.correctedBy = u"fix"_s;
    LocalReceipt correction = receipt(u"fix"_s, u"S"_s, u"75"_s, today, LocalReceiptStatus::pending);
    correction.referenceOldUuid = u"replaced"_s;
    const QList<LocalReceipt> receipts{
        receipt(u"ret"_s, u"R"_s, u"100"_s, today),
        receipt(u"sale"_s, u"S"_s, u"250"_s, today, LocalReceiptStatus::invalid), // any status counts
        lower,
        usd,
        replaced,
        correction,
        receipt(u"yesterday"_s, u"S"_s, u"500"_s, DateTime::local(2024, 3, 9, 23, 59, 0)),
        receipt(u"nan"_s, u"S"_s, u"abc"_s, DateTime::local(2024, 3, 10, 0, 0, 0)),
    };
    // Eight receipts go in and five count: "ret", "sale", "lower", "fix" and "nan". The last one
    // shows two edges at once: midnight itself belongs to the day, and a total that is not a
    // number still counts as issued but adds 0 to the net.
    const ReceiptsTodayFigures f = ReceiptsTodayFigures::of(receipts, std::nullopt, {}, now);
    EXPECT_EQ(f.issued, 5);
    EXPECT_EQ(f.netSales, Decimal(235)); // 250 - 100 + 10 + 75 + 0
}

TEST_F(ReceiptsToday, ReturnAndSaleGiveTwoAndTheirDifference)
{
    // One in the morning in Cairo is 23:00 UTC on 9 March, so comparing UTC dates would lose both
    // receipts.
    const DateTime today = DateTime::local(2024, 3, 10, 1, 0, 0);
    const QList<LocalReceipt> receipts{receipt(u"r"_s, u"R"_s, u"100"_s, today),
                                       receipt(u"s"_s, u"S"_s, u"250"_s, today)};
    const ReceiptsTodayFigures f = ReceiptsTodayFigures::of(receipts, std::nullopt, {}, now);
    EXPECT_EQ(f.issued, 2);
    EXPECT_EQ(f.netSales, Decimal(150));
}

TEST_F(ReceiptsToday, TakesTheWaitingCountAndToneFromTheBacklog)
{
    // The four numbers are the waiting, overdue, due soon and rejected counts. One receipt due
    // soon leaves the overdue tone off; in the second backlog one overdue receipt turns it on.
    ReceiptsTodayFigures f = ReceiptsTodayFigures::of({}, std::nullopt, ReceiptBacklog{3, 0, 1, 0}, now);
    EXPECT_EQ(f.waiting, 3);
    EXPECT_FALSE(f.waitingOverdue);
    f = ReceiptsTodayFigures::of({}, std::nullopt, ReceiptBacklog{3, 1, 0, 0}, now);
    EXPECT_TRUE(f.waitingOverdue);
}

TEST_F(ReceiptsToday, NextDeadlineIsTheEarliestSubmitByOfWhatThisDeviceSends)
{
    const LocalReceipt sale =
        receipt(u"sale"_s, u"S"_s, u"1"_s, now.addSecs(-23 * 3600), LocalReceiptStatus::pending); // due in 1 h
    // A receipt that refers to an older one has 96 hours instead of 24, so 30 hours after issue it
    // still has 66 left. Its status is unknown, and that still counts as waiting to be sent.
    LocalReceipt correction =
        receipt(u"fix"_s, u"S"_s, u"1"_s, now.addSecs(-30 * 3600), LocalReceiptStatus::unknown); // due in 66 h
    correction.referenceOldUuid = u"old"_s;
    LocalReceipt synced = receipt(u"other"_s, u"S"_s, u"1"_s, now.addSecs(-24 * 3600 + 60), LocalReceiptStatus::pending);
    synced.posSerial = u"POS-9"_s;
    synced.fromCloud = true; // another device's, due sooner, not this device's to send
    // Valid by default, so it is already sent. Were it counted, its deadline in 30 seconds would
    // come before all the others.
    const LocalReceipt sent = receipt(u"sent"_s, u"S"_s, u"1"_s, now.addSecs(-24 * 3600 + 30));

    PosProfile pos;
    pos.serial = u"POS-1"_s;
    // The sale stands last in the list although it is due first, so the result has to come from
    // comparing deadlines and not from the list's order.
    const auto f = ReceiptsTodayFigures::of({correction, synced, sent, sale}, pos, {}, now);
    ASSERT_TRUE(f.nextDeadline);
    EXPECT_TRUE(f.nextDeadline->isAtSameMomentAs(now.addSecs(3600)));
    EXPECT_TRUE(nextReceiptDeadline({correction}, u"POS-1"_s)->isAtSameMomentAs(now.addSecs(66 * 3600)));
    EXPECT_FALSE(nextReceiptDeadline({sent}, u"POS-1"_s));
    // Without a POS profile a synced receipt is never this device's.
    EXPECT_FALSE(nextReceiptDeadline({synced}, std::nullopt));
}

TEST_F(ReceiptsToday, TomorrowsDeadlineShowsOnlyHoursAndMinutes)
{
    Formats::useLocale(QLocale(u"en"_s));
    const LocalReceipt late = receipt(u"late"_s, u"S"_s, u"1"_s, DateTime::local(2024, 3, 10, 14, 30, 0),
                                      LocalReceiptStatus::pending);
    // Issued at 14:30 on the 10th, the receipt is due at 14:30 on the 11th. The expected text
    // carries no date even though the deadline falls on another day.
    const auto deadline = ReceiptsTodayFigures::of({late}, std::nullopt, {}, now).nextDeadline;
    ASSERT_TRUE(deadline);
    EXPECT_EQ(Formats::time(deadline), u"14:30"_s);
}

// ---- drafts selection

DraftSummary invoiceDraft(int n, DraftStatus status = DraftStatus::draft)
{
    DraftSummary d;
    d.id = u"d"_s + QString::number(n);
    d.status = status;
    return d;
}

SavedReceiptDraft receiptDraft(int n)
{
    SavedReceiptDraft d;
    d.draft.id = u"r"_s + QString::number(n);
    return d;
}

struct SelectionCase
{
    const char *name;
    QList<DraftSummary> drafts;
    int receiptDrafts;
    qsizetype invoiceRows;
    qsizetype receiptRows;
};

class DraftsSelectionOf : public ::testing::TestWithParam<SelectionCase>
{
};

// The expected rows fit this rule: at most four invoice drafts, then receipt drafts up to four
// rows in all, but with at least two places kept for receipts. So 3 invoices leave 2 receipt rows,
// none leave 4, and 6 are cut to 4 with the single receipt still added.
TEST_P(DraftsSelectionOf, TakesInvoiceDraftsFirstAndFillsWithReceiptDrafts)
{
    QList<SavedReceiptDraft> receipts;
    for (int i = 0; i < GetParam().receiptDrafts; ++i)
        receipts.append(receiptDraft(i));
    const DraftsSelection s = DraftsSelection::of(GetParam().drafts, receipts);
    EXPECT_EQ(s.invoiceDrafts.size(), GetParam().invoiceRows);
    EXPECT_EQ(s.receiptDrafts.size(), GetParam().receiptRows);
    // Calling first() on an empty QList is not allowed, so the order is checked only when there
    // are rows.
    if (!s.receiptDrafts.isEmpty()) {
        EXPECT_EQ(s.receiptDrafts.first().draft.id, u"r0"_s); // in the provider's order
    }
}

// Drafts that are submitted or being submitted give up their rows, which is why "all_submitted"
// ends like "none_and_five". Rejected and unknown drafts still take theirs.
INSTANTIATE_TEST_SUITE_P(
    Dashboard, DraftsSelectionOf,
    ::testing::Values(
        SelectionCase{"three_and_five", {invoiceDraft(1), invoiceDraft(2), invoiceDraft(3)}, 5, 3, 2},
        SelectionCase{"none_and_five", {}, 5, 0, 4},
        SelectionCase{"six_and_one",
                      {invoiceDraft(1), invoiceDraft(2), invoiceDraft(3), invoiceDraft(4), invoiceDraft(5),
                       invoiceDraft(6)},
                      1, 4, 1},
        SelectionCase{"all_submitted",
                      {invoiceDraft(1, DraftStatus::submitted), invoiceDraft(2, DraftStatus::submitted),
                       invoiceDraft(3, DraftStatus::submitting)},
                      5, 0, 4},
        SelectionCase{"rejected_and_unknown_qualify",
                      {invoiceDraft(1, DraftStatus::rejected), invoiceDraft(2, DraftStatus::unknown)}, 3, 2, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- attention rules

class Attention : public ::testing::Test
{
protected:
    // Fixed in UTC and then made local, so the moment is the same whatever zone the machine runs
    // in.
    const DateTime now = DateTime::utc(2024, 3, 10, 12, 0, 0).toLocal();
    QStringList visited;
    int sends = 0;
    // The first callback navigates and the second starts a sending pass. Both write to this
    // fixture, so items must not be followed after the test has ended.
    AttentionActions actions{[this](const QString &location) { visited.append(location); }, [this] { ++sends; }};

    // Makes one document per state and numbers them from 0, so the first document of "s1" has the
    // internal id "s1-0" that the titles show.
    static LocalSubmission submission(const QString &id, DateTime at, QList<LocalDocumentState> states)
    {
        LocalSubmission s;
        s.id = id;
        s.submittedAt = at;
        for (qsizetype i = 0; i < states.size(); ++i) {
            LocalSubmissionDocument d;
            d.internalId = id + u"-"_s + QString::number(i);
            d.state = states[i];
            s.documents.append(d);
        }
        return s;
    }

    static QStringList titles(const QList<AttentionItem> &items)
    {
        QStringList list;
        for (const AttentionItem &i : items)
            list.append(i.title);
        return list;
    }

    // Clearing first means the result comes from this action alone. An action that does not
    // navigate gives a null string, because value(0) falls back to a default when the list is
    // empty.
    QString follow(const AttentionItem &item)
    {
        visited.clear();
        item.action();
        return visited.value(0);
    }
};

TEST_F(Attention, NothingHoldsWithoutCounts)
{
    AttentionInputs in;
    in.now = now;
    EXPECT_TRUE(attentionItems(in, en(), actions).isEmpty());
    // Counts that are there but zero must behave like counts that were never loaded.
    in.counts = counts({{DocumentStatus::invalid, 0}, {DocumentStatus::rejected, 0}});
    EXPECT_TRUE(attentionItems(in, en(), actions).isEmpty());
}

TEST_F(Attention, AllSixRulesInTheirOrder)
{
    AttentionInputs in;
    in.now = now;
    in.counts = counts({{DocumentStatus::invalid, 2}, {DocumentStatus::rejected, 1}});
    in.counts->offline = true; // offline counts feed the rules like online ones
    in.submissions = {submission(u"s1"_s, now.addSecs(-60), {LocalDocumentState::notAccepted})};
    // Two of the five waiting receipts are overdue, and that is what makes the third item urgent;
    // the 4 feeds the separate item for receipts ETA rejected.
    in.backlog = ReceiptBacklog{5, 2, 3, 4};
    // A default profile means loaded but not filled in, which raises the last item. An unset
    // optional would skip the rule.
    in.issuerProfile = IssuerProfile{};
    const auto items = attentionItems(in, en(), actions);
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(titles(items),
              (QStringList{u"2 documents are invalid"_s, Formats::isolate(u"s1-0"_s) + u" was not accepted by ETA"_s,
                           u"5 receipts waiting to be sent"_s, u"ETA rejected 4 receipts"_s,
                           u"1 rejected by the receiver"_s, u"Set up your issuer profile"_s}));
    const QList<bool> urgent{items[0].urgent, items[1].urgent, items[2].urgent,
                             items[3].urgent, items[4].urgent, items[5].urgent};
    EXPECT_EQ(urgent, (QList<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(follow(items[0]), u"/documents?status=invalid&direction=sent"_s);
    EXPECT_EQ(follow(items[1]), AppRoutes::submission(u"s1"_s));
    EXPECT_EQ(follow(items[3]), u"/receipts?filter=rejected"_s);
    EXPECT_EQ(follow(items[4]), u"/documents?status=rejected"_s);
    EXPECT_EQ(follow(items[5]), u"/settings?section=issuer"_s);
    EXPECT_EQ(items[5].actionLabel, u"Set up now"_s);

    // "Send now" starts one pass and navigates nowhere.
    EXPECT_EQ(follow(items[2]), QString());
    EXPECT_EQ(sends, 1);
}

TEST_F(Attention, NotAcceptedTitlesAndTargets)
{
    AttentionInputs in;
    in.now = now;
    // The wording depends on the size of the submission. With a single document the title names
    // that document, "a-0"; with three it counts submissions, even though only one of the three
    // was refused.
    const auto one = submission(u"a"_s, now.addSecs(-60), {LocalDocumentState::notAccepted});
    const auto three = submission(u"b"_s, now.addSecs(-120),
                                  {LocalDocumentState::valid, LocalDocumentState::notAccepted,
                                   LocalDocumentState::valid});

    in.submissions = {one};
    EXPECT_EQ(attentionItems(in, ar(), actions).first().title, u"لم تقبل المصلحة "_s + Formats::isolate(u"a-0"_s));
    EXPECT_EQ(attentionItems(in, ar(), actions).first().actionLabel, u"فتح"_s);

    in.submissions = {three};
    auto items = attentionItems(in, en(), actions);
    EXPECT_EQ(items.first().title, u"1 submission was not accepted"_s);
    EXPECT_EQ(follow(items.first()), AppRoutes::submission(u"b"_s));

    // Two refusals share one item, and since no single submission can be opened for both, it leads
    // to the list. The accepted "c" does not raise the number.
    in.submissions = {one, three, submission(u"c"_s, now.addSecs(-60), {LocalDocumentState::valid})};
    items = attentionItems(in, en(), actions);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, u"2 submissions were not accepted"_s);
    EXPECT_EQ(items.first().detail, u"Edit and resubmit"_s);
    EXPECT_EQ(follow(items.first()), u"/invoices?tab=submissions"_s);
}

TEST_F(Attention, NotAcceptedLooksBackThirtyDaysToTheMicrosecond)
{
    // The cast has to come first: 30 days are 2,592,000,000,000 microseconds, far more than a
    // 32-bit int can hold.
    const DateTime edge = now.addMicros(-std::int64_t(30) * 86'400 * 1'000'000);
    AttentionInputs in;
    in.now = now;
    // A submission exactly thirty days old is already out of the window; one microsecond younger
    // and it is in.
    in.submissions = {submission(u"old"_s, edge, {LocalDocumentState::notAccepted})};
    EXPECT_TRUE(attentionItems(in, en(), actions).isEmpty());
    in.submissions = {submission(u"new"_s, edge.addMicros(1), {LocalDocumentState::notAccepted})};
    EXPECT_EQ(attentionItems(in, en(), actions).size(), 1);
}

TEST_F(Attention, SubmissionWithoutDocumentsRaisesNothing)
{
    AttentionInputs in;
    in.now = now;
    // It is recent enough to qualify, so it is the empty document list alone that keeps it from
    // being raised.
    in.submissions = {submission(u"empty"_s, now.addSecs(-1), {})};
    EXPECT_TRUE(attentionItems(in, en(), actions).isEmpty());
}

// The dashboard hands the rules only the refused submissions: they raise what the whole list raises,
// as refusals come and go, age past thirty days and outnumber the newest shown.
TEST_F(Attention, TheRefusedAloneRaiseWhatTheWholeListRaises)
{
    using S = LocalDocumentState;
    // The shapes cover no refusal, a partly and a wholly refused submission, and one with no
    // documents, since the titles treat single and several documents differently.
    const QList<QList<LocalDocumentState>> shapes{
        {S::valid},         {S::notAccepted},        {S::valid, S::notAccepted}, {},
        {S::submitted},     {S::notAccepted, S::notAccepted}, {S::invalid, S::valid},
    };
    QList<LocalSubmission> all;
    // As 5 and 7 share no factor, each run of seven submissions uses every shape once, and i / 7
    // shifts the order from run to run. The extra 60 seconds put entry 29 just inside the thirty
    // days and entry 30 just outside.
    for (int i = 0; i < 60; ++i) {
        // Newest first, a day apart: the last ones are older than thirty days.
        all.append(submission(u"s"_s + QString::number(i), now.addSecs(-std::int64_t(i) * 86'400 - 60),
                              shapes[(i * 5 + i / 7) % shapes.size()]));
    }
    // Flattens the items to text, with the place each action leads to, so two lists of submissions
    // compare equal only if they also open the same targets.
    const auto raised = [&](const QList<LocalSubmission> &submissions) {
        AttentionInputs in;
        in.now = now;
        in.submissions = submissions;
        QStringList seen;
        for (const AttentionItem &item : attentionItems(in, en(), actions))
            seen << item.title << item.detail << item.actionLabel << follow(item);
        return seen;
    };
    for (const qsizetype size : {0, 1, 2, 3, 7, 20, 35, 60}) {
        for (const qsizetype skip : {0, 1, 4}) {
            // mid() clips at the end of the list: skipping 4 and asking for 60 gives the remaining
            // 56, and a size of 0 tests the empty list.
            const QList<LocalSubmission> whole = all.mid(skip, size);
            // The limit of 5 applies to `newest` alone. `refused` has to reach past it, or an
            // older refusal within the thirty days would go missing from the items.
            const SubmissionHighlights highlights = SubmissionHighlights::of(whole, 5);
            EXPECT_EQ(raised(highlights.refused), raised(whole)) << size << " from " << skip;
            EXPECT_EQ(highlights.newest, whole.mid(0, 5));
        }
    }
}

struct BacklogDetailCase
{
    const char *name;
    ReceiptBacklog backlog;
    bool urgent;
    const char16_t *detail;
};

class WaitingReceipts : public ::testing::TestWithParam<BacklogDetailCase>
{
};

TEST_P(WaitingReceipts, DetailPrefersOverdueThenDueSoon)
{
    // The backlog comes with its counts already worked out, so `now` can keep its default here.
    AttentionInputs in;
    in.backlog = GetParam().backlog;
    const auto items = attentionItems(in, en(), {});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().urgent, GetParam().urgent);
    EXPECT_EQ(items.first().detail, QString::fromUtf16(GetParam().detail));
    EXPECT_EQ(items.first().actionLabel, u"Send now"_s);
    items.first().action(); // without a queue: nothing to start, no crash
}

// Overdue wins over due soon: with 2 overdue and 3 due soon the text speaks of the 2. Only that
// case is urgent; three receipts due within 4 hours are not.
INSTANTIATE_TEST_SUITE_P(
    Dashboard, WaitingReceipts,
    ::testing::Values(BacklogDetailCase{"overdue", {5, 2, 3, 0}, true, u"2 are past the 24-hour limit."},
                      BacklogDetailCase{"due_soon", {5, 0, 3, 0}, false, u"3 must be sent within 4 hours."},
                      BacklogDetailCase{"waiting", {5, 0, 0, 0}, false, u"5 receipts are waiting to be sent."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Attention, IssuerProfileOfSpacesIsIncomplete)
{
    AttentionInputs in;
    IssuerProfile profile;
    profile.rin = u"123456789"_s;
    profile.name = u"   "_s;
    // One default branch is enough for this rule. Between the incomplete and the complete profile
    // only the name changes, so the spaces alone are what fails.
    profile.branches = {IssuerBranch{}};
    in.issuerProfile = profile;
    auto items = attentionItems(in, ar(), actions);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, u"أكمل ملف المُصدِر"_s);
    profile.name = u"Nile Trading"_s;
    in.issuerProfile = profile;
    EXPECT_TRUE(attentionItems(in, en(), actions).isEmpty());
    in.issuerProfile.reset(); // not loaded: the rule is skipped
    EXPECT_TRUE(attentionItems(in, en(), actions).isEmpty());
}

// ---- the date line

TEST(TodayLine, NamesWeekdayAndMonthWithLatinDigitsInBothLanguages)
{
    test::ScopedTimeZone zone("Africa/Cairo");
    const DateTime now = DateTime::local(2024, 3, 10, 23, 30, 0); // a Sunday, late evening
    // The locale stays set after the call, so each string is built right after its own switch, and
    // English is what remains at the end.
    Formats::useLocale(QLocale(u"ar"_s));
    const QString arabic = todayLine(now);
    Formats::useLocale(QLocale(u"en"_s));
    const QString english = todayLine(now);
    EXPECT_TRUE(english.contains(u"Sunday"_s)) << english.toStdString();
    EXPECT_TRUE(english.contains(u"March"_s)) << english.toStdString();
    EXPECT_TRUE(english.contains(u"10"_s) && english.contains(u"2024"_s)) << english.toStdString();
    EXPECT_TRUE(arabic.contains(u"الأحد"_s)) << arabic.toStdString();
    EXPECT_TRUE(arabic.contains(u"مارس"_s)) << arabic.toStdString();
    EXPECT_TRUE(arabic.contains(u"10"_s) && arabic.contains(u"2024"_s)) << arabic.toStdString();
    // U+0660 to U+0669 are the Arabic-Indic digits. Finding "10" and "2024" above would not rule
    // out such digits elsewhere in the line.
    for (const QChar c : arabic)
        EXPECT_FALSE(c.unicode() >= 0x0660 && c.unicode() <= 0x0669) << arabic.toStdString();
}

} // namespace
