/*
 * Checks how picked days become a UTC query window of at most thirty days, how the filter editor
 * and its modal dates dialog change a query, and how a row's direction, title and own RIN are
 * worked out. The editor and dialog tests send key and mouse events or call the widgets directly,
 * then read the result back through query(), first() and last(). The window and row rules are
 * plain functions run over tables of cases, where the case name is added to each failure message.
 * The tests share no fixture, so each builds the queries, summaries and widgets it needs.
 */
#include "presentation/features/documents/document_rows_rules.h"
#include "presentation/features/documents/documents_controller.h"
#include "presentation/features/documents/view/document_filters.h"
#include "presentation/widgets/segmented_choice.h"
#include "support/scoped_time_zone.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(DocumentFiltersTest, APickedRangeKeepsThirtyDaysCountedInSecondsInCairo)
{
    // Must come before the table: the expected values are local wall-clock times, and the spring
    // case only loses its hour in a zone that changes its clocks between those dates.
    ScopedTimeZone cairo("Africa/Cairo");
    struct Case
    {
        const char *name;
        QDate first, last;
        DateTime from, to;
    };
    // When the span is too long the last day stays and the start moves: 15 Feb 23:59:59 less
    // 2,592,000 s is 16 Jan 23:59:59. From 1 Mar 00:00:00 to 30 Mar 23:59:59 is 2,591,999 s, one
    // second under the limit, so midnight is kept. One more day goes over it, and the start
    // becomes 1 Mar 23:59:59.
    const std::vector<Case> cases{
        {"1 Jan to 15 Feb", QDate(2024, 1, 1), QDate(2024, 2, 15), DateTime::local(2024, 1, 16, 23, 59, 59),
         DateTime::local(2024, 2, 15, 23, 59, 59)},
        {"1 to 30 Mar kept", QDate(2024, 3, 1), QDate(2024, 3, 30), DateTime::local(2024, 3, 1),
         DateTime::local(2024, 3, 30, 23, 59, 59)},
        {"1 to 31 Mar", QDate(2024, 3, 1), QDate(2024, 3, 31), DateTime::local(2024, 3, 1, 23, 59, 59),
         DateTime::local(2024, 3, 31, 23, 59, 59)},
        // Summer time starts on the last Friday of April 2024 in Cairo: the window is 30 × 86,400 s
        // long, so its start falls an hour earlier on the wall clock.
        {"across the spring change", QDate(2024, 4, 10), QDate(2024, 5, 20), DateTime::local(2024, 4, 20, 22, 59, 59),
         DateTime::local(2024, 5, 20, 23, 59, 59)},
        {"picked backwards", QDate(2024, 3, 30), QDate(2024, 3, 1), DateTime::local(2024, 3, 1),
         DateTime::local(2024, 3, 30, 23, 59, 59)},
    };
    for (const Case &k : cases) {
        const PickedWindow w = windowOfDays(k.first, k.last);
        EXPECT_EQ(w.from, k.from.toUtc()) << k.name << " " << w.from.toIso8601().toStdString();
        EXPECT_EQ(w.to, k.to.toUtc()) << k.name;
        // The limit is checked on its own as elapsed time, 2,592,000 s in microseconds, so a
        // window that follows the calendar instead of the seconds can't exceed it unnoticed.
        EXPECT_LE(w.to.microsSinceEpoch() - w.from.microsSinceEpoch(), 2'592'000LL * 1'000'000) << k.name;
    }
}

TEST(DocumentFiltersTest, ThePickerOffersThreeYearsBackToToday)
{
    const DateTime now = DateTime::local(2026, 12, 15, 10, 0, 0);
    const auto [first, last] = pickableDays(now);
    // The range opens on 1 January of the year three back (2026 − 3 = 2023), not on 15 December
    // 2023.
    EXPECT_EQ(first, QDate(2023, 1, 1));
    EXPECT_EQ(last, QDate(2026, 12, 15));
    DateRangeDialog dialog(QDate(2026, 12, 1), QDate(2026, 12, 10), {first, last});
    EXPECT_EQ(dialog.calendar()->minimumDate(), first);
    EXPECT_EQ(dialog.calendar()->maximumDate(), last);
    // Two picks replace the range the dialog opened with, and the days are put in order: 20 then 5
    // November reads back as 5 to 20.
    dialog.pick(QDate(2026, 11, 20));
    dialog.pick(QDate(2026, 11, 5));
    EXPECT_EQ(dialog.first(), QDate(2026, 11, 5));
    EXPECT_EQ(dialog.last(), QDate(2026, 11, 20));
}

TEST(DocumentFiltersTest, TheEditorWorksOnACopyAndTrimsTheCounterparty)
{
    DocumentQuery start = DocumentQuery::lastDays(DateTime::utc(2024, 3, 31, 12, 0, 0));
    // A status is set at the start so that the later checks can tell a kept filter from a cleared
    // one.
    start = start.copyWith({.status = std::optional(DocumentStatus::valid)});
    DocumentFilterEditor editor(start);
    editor.counterpartyField()->setFocus();
    editor.counterpartyField()->clear();
    QTest::keyClicks(editor.counterpartyField(), u"  123456789 "_s);
    EXPECT_EQ(editor.query().counterpartyId, u"123456789"_s);
    editor.counterpartyField()->selectAll();
    // The selection makes the typed blanks replace the old number. Blanks alone trim to nothing,
    // which must give no counterparty filter at all rather than an empty one.
    QTest::keyClicks(editor.counterpartyField(), u"   "_s);
    EXPECT_EQ(editor.query().counterpartyId, std::nullopt);
    // Only the date field changes: a rolling window stays rolling.
    editor.dateFieldChoice()->setSelected(int(DateFilterField::issue));
    // Emitted by hand so that the editor hears of the choice however setSelected behaves.
    Q_EMIT editor.dateFieldChoice()->changed(int(DateFilterField::issue));
    EXPECT_EQ(editor.query().dateField, DateFilterField::issue);
    EXPECT_TRUE(editor.query().rolling);
    EXPECT_EQ(editor.query().dateFrom, start.dateFrom);
    // Tapping the selected status chip keeps it selected.
    editor.statusChips().at(2)->click();
    EXPECT_EQ(editor.query().status, DocumentStatus::valid);
    EXPECT_TRUE(editor.statusChips().at(2)->isChecked());
    editor.clearFilters();
    EXPECT_EQ(editor.query().status, std::nullopt);
    // Clearing drops the status but leaves the choice of date field, which is not counted as a
    // filter.
    EXPECT_EQ(editor.query().dateField, DateFilterField::issue);
}

// The dates button's dialog, awaited: OK takes the days picked, Esc keeps the window as it was.
TEST(DocumentFiltersTest, TheDatesDialogTakesThePickedDaysOrLeavesThemOnEscape)
{
    DocumentFilterEditor editor(DocumentQuery::lastDays(DateTime::utc(2024, 3, 31, 12, 0, 0)));
    editor.show();
    // Waits for the dialog to become the active modal window. The assignment inside the condition
    // keeps the latest look, so the result is null if time runs out or the modal window is of
    // another type; callers assert on it before use.
    const auto dialog = [] {
        DateRangeDialog *shown = nullptr;
        (void)test::waitUntil([&] { return (shown = qobject_cast<DateRangeDialog *>(QApplication::activeModalWidget())); }, 10000);
        return shown;
    };
    const DocumentQuery before = editor.query();
    QTest::mouseClick(editor.datesButton(), Qt::LeftButton);
    // The QPointer turns null when the dialog is destroyed, which is what the wait below watches.
    // The old dialog must be gone before the second click, or the next lookup could find it again.
    QPointer<DateRangeDialog> escaped = dialog();
    ASSERT_NE(escaped, nullptr);
    escaped->pick(QDate::currentDate().addDays(-3));
    QTest::keyClick(escaped, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return escaped.isNull(); }, 10000)) << "the dialog goes once answered";
    EXPECT_EQ(editor.query(), before);

    QTest::mouseClick(editor.datesButton(), Qt::LeftButton);
    DateRangeDialog *picking = dialog();
    ASSERT_NE(picking, nullptr);
    // Counted from the real current date because the dialog only offers days up to today. Ten to
    // three days ago covers eight days, so the thirty-day limit doesn't touch the window.
    const QDate first = QDate::currentDate().addDays(-10), last = QDate::currentDate().addDays(-3);
    picking->pick(first);
    picking->pick(last);
    QTest::mouseClick(picking->okButton(), Qt::LeftButton);
    // Taken from the same rule the first test pins down, so this one checks only that the picked
    // days reach the query.
    const PickedWindow expected = windowOfDays(first, last);
    EXPECT_TRUE(test::waitUntil([&] { return editor.query().dateFrom == expected.from; }, 10000));
    EXPECT_EQ(editor.query().dateTo, expected.to);
}

TEST(DocumentRowsRulesTest, DirectionAndTitleOfARow)
{
    DocumentSummary own;
    own.uuid = u"U1"_s;
    own.internalId = u"INV-1"_s;
    own.issuerId = u"100"_s;
    own.issuerName = u"Seller"_s;
    own.receiverId = u"200"_s;
    own.receiverName = u"Buyer"_s;
    DocumentSummary between = own;
    between.issuerId = u"300"_s;
    between.receiverId = u"400"_s;
    struct Case
    {
        const char *name;
        DocumentSummary summary;
        std::optional<QString> rin;
        std::optional<DocumentDirection> query;
        std::optional<DocumentDirection> direction;
        QString title;
    };
    // One name is absent and the other is empty: both must count as no name, so the title falls
    // back to the internal id, and for `bare` to the UUID.
    DocumentSummary nameless = between;
    nameless.issuerName.reset();
    nameless.receiverName = u""_s;
    DocumentSummary bare = nameless;
    bare.internalId.reset();
    // A sent row is titled by its receiver, a received row by its issuer, and a row without a
    // direction by both.
    const std::vector<Case> cases{
        {"query direction without RIN", between, std::nullopt, DocumentDirection::received, DocumentDirection::received, u"Seller"_s},
        {"issuer is the RIN", own, u"100"_s, std::nullopt, DocumentDirection::sent, u"Buyer"_s},
        {"receiver is the RIN", own, u"200"_s, std::nullopt, DocumentDirection::received, u"Seller"_s},
        {"the query's direction over the row's own", own, u"200"_s, DocumentDirection::sent, DocumentDirection::sent, u"Buyer"_s},
        {"neither party", between, u"100"_s, std::nullopt, std::nullopt, u"Seller → Buyer"_s},
        {"no names: the internal id", nameless, std::nullopt, std::nullopt, std::nullopt, u"INV-1"_s},
        {"nothing: the UUID", bare, std::nullopt, std::nullopt, std::nullopt, u"U1"_s},
    };
    for (const Case &k : cases) {
        const auto d = rowDirection(k.summary, k.rin, k.query);
        EXPECT_EQ(d, k.direction) << k.name;
        EXPECT_EQ(rowTitle(k.summary, d), k.title) << k.name;
    }
    // The common RIN of the loaded rows stands in for an unknown own one.
    EXPECT_EQ(rowsRin(std::nullopt, {own, own}), std::optional<QString>());
    DocumentSummary other = own;
    // With the second receiver changed to 500, only 100 is left in both rows.
    other.receiverId = u"500"_s;
    EXPECT_EQ(rowsRin(std::nullopt, {own, other}), u"100"_s);
    // A known RIN is returned as it is, even though the rows alone would give 100.
    EXPECT_EQ(rowsRin(u"200"_s, {own, other}), u"200"_s);
}

TEST(DocumentRowsRulesTest, TheIssueDateAndActionsNeedTheirWidth)
{
    // The two limits differ: at 500 the issue date already shows but the wide table does not,
    // which needs up to 560.
    EXPECT_TRUE(RowCells::showsIssueDate(500));
    EXPECT_FALSE(RowCells::showsIssueDate(400));
    EXPECT_FALSE(RowCells::wideTable(500));
    EXPECT_TRUE(RowCells::wideTable(560));
}

} // namespace
} // namespace ravlo::test
