/*
 * Builds the dashboard cards directly from prepared data and checks their texts, badges, layout
 * and navigation. Presses go to a callback that only records the location, so no router is needed.
 * A fixed present time and submissions made one hour earlier keep the relative times steady.
 * Layout checks show the cards in both languages and use shared geometry helpers, while the other
 * tests read what a card reports about itself.
 */
#include "presentation/features/dashboard/view/dashboard_cards.h"

#include "../geometry_check.h"
#include "../screenshots.h"
#include "l10n/formats.h"
#include "l10n/labels.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/features/dashboard/view/dashboard_parts.h"
#include "presentation/widgets/clamped_label.h"
#include "presentation/widgets/status_badge.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// The cards built apart from the screen, in the English look.
class DashboardCardsTest : public ::testing::Test
{
protected:
    // English and light. No window is passed because most tests have none; TearDown puts the
    // default look back so that later tests do not inherit this one.
    void SetUp() override { applyLook(Look{false, false}, nullptr); }
    void TearDown() override { applyLook(Look{}, nullptr); }

    QStringList visited;
    // Captures the fixture and appends to visited, so a test can read the last location asked for
    // after pressing something.
    GoTo go = [this](const QString &location) { visited.append(location); };
    const DateTime now = DateTime::utc(2024, 3, 10, 12, 0, 0).toLocal();

    // Every document is valid while the submission is partially valid by default. The two states
    // differ on purpose, so a badge shows which of them it was taken from.
    static LocalSubmission submission(const QString &id, QList<std::pair<QString, std::optional<QString>>> documents,
                                      SubmissionStatus overall = SubmissionStatus::partiallyValid)
    {
        LocalSubmission s;
        s.id = id;
        s.overallStatus = overall;
        s.submittedAt = DateTime::utc(2024, 3, 10, 11, 0, 0);
        for (const auto &[internalId, draftId] : documents) {
            LocalSubmissionDocument d;
            d.internalId = internalId;
            d.state = LocalDocumentState::valid;
            // May name a draft that is not in the list given to the card, or none at all; both
            // cases are used below.
            d.draftId = draftId;
            s.documents.append(d);
        }
        return s;
    }
};

// The strip's detail under each item: two lines at most from the top, the second ending in an
// ellipsis when the text needs more, with the whole text in its tooltip; nothing cut at any width
// the strip has from a 1,025 px window up (three items in a row, the narrowest cells).
TEST_F(DashboardCardsTest, AttentionStripDetailsKeepTwoWholeLinesAndElideTheRest)
{
    const QString arabic = u"توجد ثلاث مستندات مرفوضة من مصلحة الضرائب بسبب خطأ في كود الصنف ورقم التسجيل الضريبي "
                           u"للمستلم، وتحتاج إلى تصحيح وإعادة إرسال قبل نهاية فترة الإقرار الشهري الحالية"_s;
    const QString english = u"Three documents were rejected by the tax authority because of a wrong item code and the "
                            u"receiver's registration number; fix and send them again before the monthly return closes"_s;
    for (const bool inArabic : {true, false}) {
        applyLook(Look{inArabic, false}, nullptr);
        const QString longText = inArabic ? arabic : english;
        const QString shortText = inArabic ? u"سطر واحد"_s : u"One line"_s;
        // The short text sits between two long ones, so index 1 is the item that must not be
        // shortened.
        QList<AttentionItem> items;
        for (const QString &detail : {longText, shortText, longText})
            items.append(AttentionItem{IconSubject::errorOutline, true, u"Title"_s, detail, u"Open"_s, [] {}});
        // From the narrowest strip (a 1,025 px window) to a wide one.
        for (const int width : {700, 760, 820, 900, 1000, 1144}) {
            SCOPED_TRACE((inArabic ? "Arabic at " : "English at ") + std::to_string(width));
            AttentionStrip strip(items);
            // The strip's height depends on its width because its text wraps. A result of zero or
            // less means it offers no such height, and the size hint is used instead.
            strip.resize(width, strip.heightForWidth(width) > 0 ? strip.heightForWidth(width) : strip.sizeHint().height());
            strip.show();
            QApplication::processEvents();
            EXPECT_EQ(faultText(&strip), "");
            const auto details = strip.findChildren<ClampedLabel *>(u"attentionDetail"_s);
            // Asserted before the loop, which reads the three details by index.
            ASSERT_EQ(details.size(), 3);
            for (int i = 0; i < 3; ++i) {
                ClampedLabel *detail = details[i];
                const int lineHeight = detail->fontMetrics().lineSpacing();
                // The shown text carries its own line breaks, so at most one break means at most
                // two lines.
                EXPECT_LE(detail->shownText().count(u'\n'), 1);
                EXPECT_TRUE(detail->alignment() & Qt::AlignTop);
                // Tall enough for what it draws.
                const int lines = int(detail->shownText().count(u'\n')) + 1;
                EXPECT_GE(detail->height(), lines * lineHeight);
                // Two lines with 2 px to spare: at a line spacing of 16 px the label may be at
                // most 34 px high.
                EXPECT_LE(detail->height(), 2 * lineHeight + 2);
                // Measures the shown text again with wrapping on. If a line were still too wide it
                // would wrap once more, and the bottom would fall below the label's contents.
                const QRect drawn = detail->fontMetrics().boundingRect(detail->contentsRect(), Qt::TextWordWrap | Qt::AlignTop,
                                                                      detail->shownText());
                EXPECT_LE(drawn.bottom(), detail->contentsRect().bottom());
                if (i == 1) {
                    EXPECT_FALSE(detail->elided());
                    EXPECT_EQ(detail->shownText(), shortText);
                    EXPECT_TRUE(detail->toolTip().isEmpty());
                } else {
                    EXPECT_TRUE(detail->elided());
                    // U+2026 is the single ellipsis character, not three dots.
                    EXPECT_TRUE(detail->shownText().endsWith(QChar(0x2026))) << detail->shownText().toStdString();
                    EXPECT_EQ(detail->toolTip(), longText);
                    EXPECT_EQ(detail->shownText().count(u'\n'), 1);
                }
            }
        }
    }
}

TEST_F(DashboardCardsTest, RecentSubmissionsListFiveWithTheirBadgesAndDrafts)
{
    DraftSummary draft;
    draft.id = u"d1"_s;
    draft.receiverName = u"Nile Trading"_s;
    draft.totalAmount = u"1500.5"_s;
    QList<LocalSubmission> list{submission(u"s1"_s, {{u"INV-1"_s, u"d1"_s}}),
                                submission(u"s2"_s, {{u"INV-2"_s, u"gone"_s}, {u"INV-3"_s, std::nullopt}})};
    // Adds s3 to s6, which makes six submissions, one more than the card shows.
    for (int i = 3; i <= 6; ++i)
        list.append(submission(u"s"_s + QString::number(i), {{u"INV-x"_s, std::nullopt}}));

    // The two flags after the drafts are both off here, which gives the table form. The compact
    // card below turns on the first and the dense one the second, and either is enough to leave
    // the table.
    RecentSubmissionsCard table(AsyncValue<QList<LocalSubmission>>::data(list), {draft}, false, false, now, go);
    EXPECT_TRUE(table.tableForm());
    ASSERT_EQ(table.rows().size(), 5);
    // INV-1 leads to draft d1, and that is where the receiver's name comes from; the submission
    // itself holds only ids.
    EXPECT_EQ(table.rowTexts()[0], (QStringList{u"INV-1"_s, u"Nile Trading"_s}));
    EXPECT_EQ(table.rowTexts()[1], (QStringList{u"INV-2, INV-3"_s, QString()})); // the draft is gone
    // One document: its own state; two: the submission's overall status.
    EXPECT_EQ(table.badges()[0]->label(), label(LocalDocumentState::valid, activeL10n()));
    EXPECT_EQ(table.badges()[1]->label(), label(SubmissionStatus::partiallyValid, activeL10n()));
    table.rows()[1]->press();
    // The location carries the submission's own id, not that of a document or draft.
    EXPECT_EQ(visited.last(), AppRoutes::submission(u"s2"_s));

    RecentSubmissionsCard compact(AsyncValue<QList<LocalSubmission>>::data(list), {draft}, true, false, now, go);
    EXPECT_FALSE(compact.tableForm());
    const QString when = Formats::relative(list[0].submittedAt, now);
    // The compact form puts the receiver first and joins the id and time below it. With no
    // receiver known, as in the next row, the ids move up and the time stands alone.
    EXPECT_EQ(compact.rowTexts()[0], (QStringList{u"Nile Trading"_s, Formats::join({u"INV-1"_s, when})}));
    EXPECT_EQ(compact.rowTexts()[1], (QStringList{u"INV-2, INV-3"_s, when})); // ids first, then only the time
    RecentSubmissionsCard dense(AsyncValue<QList<LocalSubmission>>::data(list), {draft}, false, true, now, go);
    EXPECT_FALSE(dense.tableForm());
}

// The table's headings and cells read as separate words in both languages: "Amount" and
// "Status" stand apart, and no heading runs into its neighbour.
TEST_F(DashboardCardsTest, RecentSubmissionsHeadingsStandApart)
{
    DraftSummary draft;
    draft.id = u"d1"_s;
    draft.receiverName = u"Nile Trading"_s;
    // A long amount and a long id make the cells wide, which is when neighbouring texts are most
    // likely to touch.
    draft.totalAmount = u"1234567.5"_s;
    const QList<LocalSubmission> list{submission(u"s1"_s, {{u"INV-2026-000123"_s, u"d1"_s}})};
    for (bool arabic : {true, false}) {
        QWidget window;
        // The language is applied before the card is built, so its texts and direction are right
        // from the start.
        applyLook(Look{arabic, false}, &window);
        auto *layout = new QVBoxLayout(&window);
        auto *card = new RecentSubmissionsCard(AsyncValue<QList<LocalSubmission>>::data(list), {draft}, false, false, now, go);
        layout->addWidget(card);
        window.resize(900, 400);
        window.show();
        QApplication::processEvents();
        ASSERT_TRUE(card->tableForm());
        // Joining the offending texts and comparing with an empty string makes a failure print the
        // words that touch.
        EXPECT_EQ(textsRunTogether(card).join(u'\n').toStdString(), std::string()) << arabic;
        EXPECT_EQ(faultText(card), std::string()) << arabic;
    }
}

TEST_F(DashboardCardsTest, DraftTotalsShowAsMoneyWithTwoDecimals)
{
    // Totals are stored with up to five decimals; the card shows them as every list does.
    DraftsSelection selection;
    DraftSummary invoice;
    invoice.id = u"d1"_s;
    invoice.internalId = u"INV-9"_s;
    // Five decimals become 329.43, and the receipt's 1234567.891 below becomes 1,234,567.89, with
    // thousands separated.
    invoice.totalAmount = u"329.43065"_s;
    selection.invoiceDrafts.append(invoice);
    SavedReceiptDraft receipt;
    receipt.draft.id = u"r1"_s;
    receipt.totalAmount = u"1234567.891"_s;
    selection.receiptDrafts.append(receipt);
    DraftsCard card(selection, false, now, go);
    ASSERT_EQ(card.rows().size(), 2);
    // Gathers the text of every label in a row. The contains check on the list then needs one
    // label equal to the whole amount, so a longer unrounded figure would not pass.
    const auto texts = [](QWidget *row) {
        QStringList out;
        for (const QLabel *label : row->findChildren<QLabel *>())
            out << label->text();
        return out;
    };
    EXPECT_TRUE(texts(card.rows()[0]).contains(u"329.43"_s)) << texts(card.rows()[0]).join(u" | "_s).toStdString();
    EXPECT_TRUE(texts(card.rows()[1]).contains(u"1,234,567.89"_s)) << texts(card.rows()[1]).join(u" | "_s).toStdString();
}

TEST(SubmissionRowText, ASubmissionWithoutDocumentsShowsEmptyIdsAndNoReceiver)
{
    LocalSubmission empty;
    DraftSummary draft;
    draft.id = u"d"_s;
    draft.receiverName = u"X"_s;
    // A draft is supplied but no document refers to it, so its receiver must not be picked up just
    // because it is there. The amount stays unset, which differs from a zero amount.
    const SubmissionRowText text = submissionRowText(empty, {draft});
    EXPECT_TRUE(text.ids.isEmpty());
    EXPECT_TRUE(text.receiver.isEmpty());
    EXPECT_FALSE(text.amount);
}

TEST_F(DashboardCardsTest, SentDocumentsCardShowsOfflineCountsAndTheInvalidHighlight)
{
    StatusCounts counts;
    // Invalid is given first, yet the bar's name below reads valid first: the card sets the order,
    // not the caller.
    counts.counts = {{DocumentStatus::invalid, 1}, {DocumentStatus::valid, 3}};
    counts.offline = true;
    SentDocumentsCard full(AsyncValue<StatusCounts>::data(counts), false, {}, go);
    EXPECT_TRUE(full.offlineIconShown());
    ASSERT_EQ(full.tiles().size(), 5);
    // Index 2 is the invalid tile, highlighted because its count is above zero; the second card
    // gives it zero and expects no highlight.
    EXPECT_TRUE(full.tiles()[2]->highlighted());
    EXPECT_EQ(full.bar()->accessibleName(), u"Valid 3, Invalid 1"_s);
    SentDocumentsCard compact(AsyncValue<StatusCounts>::data(counts), true, {}, go);
    ASSERT_NE(compact.legend(), nullptr);
    EXPECT_TRUE(compact.legend()->invalidHighlighted());

    counts.offline = false;
    // Four documents of unknown status belong to none of the tiles, so each one shows 0, the share
    // text has a dash (U+2014) in it and the bar has nothing to name.
    counts.counts = {{DocumentStatus::unknown, 4}, {DocumentStatus::invalid, 0}};
    SentDocumentsCard unknownOnly(AsyncValue<StatusCounts>::data(counts), false, {}, go);
    EXPECT_FALSE(unknownOnly.offlineIconShown());
    EXPECT_FALSE(unknownOnly.tiles()[2]->highlighted());
    EXPECT_TRUE(unknownOnly.shareText().contains(u"\u2014"_s)) << unknownOnly.shareText().toStdString();
    for (StatusTile *tile : unknownOnly.tiles())
        EXPECT_EQ(tile->countText(), u"0"_s);
    EXPECT_TRUE(unknownOnly.bar()->accessibleName().isEmpty());
    // A tile with a count of 0 can still be pressed and opens the sent documents filtered by its
    // status.
    unknownOnly.tiles()[0]->press();
    EXPECT_EQ(visited.last(), u"/documents?status=valid&direction=sent"_s);
}

TEST_F(DashboardCardsTest, ReceiptsTodayCardShowsTheWaitingToneAndDeadline)
{
    ReceiptsTodayFigures figures;
    figures.issued = 2;
    figures.netSales = Decimal(150);
    figures.waiting = 3;
    // An overdue receipt gives the waiting badge its error tone.
    figures.waitingOverdue = true;
    figures.nextDeadline = DateTime::local(2024, 3, 11, 9, 30);
    ReceiptsTodayCard card(figures, std::nullopt, go);
    EXPECT_EQ(card.issuedText(), u"2"_s);
    ASSERT_NE(card.waitingBadge(), nullptr);
    EXPECT_EQ(card.waitingBadge()->label(), u"3 waiting"_s);
    EXPECT_EQ(card.waitingBadge()->tone(), BadgeTone::error);
    EXPECT_EQ(card.deadlineText(), u"Next deadline "_s + Formats::time(figures.nextDeadline));

    // The overdue flag is still set, but with nothing waiting there is no badge at all: the count
    // decides whether it exists, the flag only its tone.
    figures.waiting = 0;
    ReceiptsTodayCard quiet(figures, std::nullopt, go);
    EXPECT_EQ(quiet.waitingBadge(), nullptr);
}

} // namespace
} // namespace ravlo::test
