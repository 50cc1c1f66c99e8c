#include "l10n/formats.h"
#include "presentation/features/documents/document_rows_rules.h"
#include "presentation/features/documents/view/document_rows.h"

#include "widgets/painted_texts.h"
#include "widgets/same_frames.h"
#include "widgets/screenshots.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kOwnRin = u"100200300"_s;

// Rows of the given amounts, sent and received, with long Arabic and Latin counterparties.
QList<DocumentRowItem> rowsOf(const QList<Decimal> &amounts)
{
    QList<DocumentRowItem> rows;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        DocumentSummary d;
        d.uuid = u"DOC"_s + QString::number(i).rightJustified(23, u'0');
        d.internalId = u"INV-2024-"_s + QString::number(i).rightJustified(6, u'0');
        d.typeName = i % 3 == 2 ? u"c"_s : u"i"_s;
        const bool received = i % 2 == 1;
        d.issuerId = received ? u"200300400"_s : kOwnRin;
        d.issuerName = received ? u"شركة النيل للتجارة والتوريدات العامة"_s : u"Seller Co"_s;
        d.receiverId = received ? kOwnRin : u"300400500"_s;
        d.receiverName = received ? u"Seller Co"_s : u"Delta Engineering and Contracting Company"_s;
        d.status = i % 2 ? DocumentStatus::valid : DocumentStatus::submitted;
        d.dateTimeIssued = DateTime::utc(2024, 6, 30, 12, 0, 0).addSecs(-86'400 * i);
        d.total = amounts[i];
        rows.append({d, received ? DocumentDirection::received : DocumentDirection::sent});
    }
    return rows;
}

void show(DocumentRows &rows, const QList<DocumentRowItem> &items, bool table)
{
    DocumentsState state;
    for (const DocumentRowItem &item : items)
        state.items << item.summary;
    rows.setState(AsyncValue<DocumentsState>::data(state), items, table);
    QApplication::processEvents();
}

// The amount runs painted inside a row's band: digits, separators and perhaps an ellipsis.
QList<PaintedText> amountsIn(const QList<PaintedText> &texts, const QRect &row)
{
    static const QRegularExpression amount(u"^-?[0-9,.]*[0-9]+[0-9,.]*\u2026?$|^-?[0-9,.]+\u2026$"_s);
    QList<PaintedText> found;
    for (const PaintedText &t : texts) {
        const QString text = withoutMarks(t.text);
        if (row.contains(t.box.center().toPoint()) && text.contains(u',') && amount.match(text).hasMatch())
            found << t;
    }
    return found;
}

struct RowsWidth
{
    int width;
    bool table;
};

// Every amount under a billion shows whole in both languages, in the table form at the list
// pane's narrowest, default and full widths and in the two-line form of narrow windows, in the
// medium and (open row) bold weights; none is cut without an ellipsis.
TEST(DocumentRowAmounts, ShowWholeAtTheListsRealWidths)
{
    const QList<Decimal> amounts{Decimal::fromUnscaled(123'456'789, 2), Decimal::fromUnscaled(12'345'678'901, 2),
                                 Decimal::fromUnscaled(99'999'999'999, 2), Decimal::fromUnscaled(12'345'678'901, 2),
                                 Decimal::fromUnscaled(123'456'789, 2), Decimal::fromUnscaled(114'050, 2)};
    const QList<DocumentRowItem> items = rowsOf(amounts);
    for (const bool arabic : {true, false}) {
        DocumentRows rows(DocumentRows::Actions{});
        applyLook(Look{arabic}, &rows);
        for (const RowsWidth &w : {RowsWidth{360, true}, RowsWidth{640, true}, RowsWidth{1000, true}, RowsWidth{320, false},
                                   RowsWidth{560, false}}) {
            rows.resize(w.width, 560);
            rows.show();
            show(rows, items, w.table);
            // The second row is the open one: its title and amount are bold.
            rows.setMarks(items[1].summary.uuid, false, {});
            QApplication::processEvents();
            const QList<PaintedText> texts = TextRecorder::of(rows.view()->viewport());
            const QString look = (arabic ? u"ar "_s : u"en "_s) + QString::number(w.width) + (w.table ? u" table"_s : u" two-line"_s);
            for (qsizetype i = 0; i < items.size(); ++i) {
                const int item = int(i) + (w.table ? 1 : 0);
                const QRect band = rows.view()->visualRect(rows.model()->index(item));
                const QString whole = Formats::moneyAmount(items[i].summary.total);
                const QList<PaintedText> shown = amountsIn(texts, band);
                ASSERT_FALSE(shown.isEmpty()) << look.toStdString() << " row " << i;
                for (const PaintedText &t : shown) {
                    EXPECT_EQ(withoutMarks(t.text), withoutMarks(whole)) << look.toStdString() << " row " << i;
                    EXPECT_FALSE(t.cutSideways()) << look.toStdString() << " row " << i << " " << t.text.toStdString();
                }
            }
            saveShot(u"document-rows-amounts-"_s + QString(look).replace(u' ', u'-'), &rows);
        }
    }
    applyLook(Look{}, nullptr);
}

// A row too narrow for its amount (a billion or more in the narrowest pane) ends the amount with
// an ellipsis and gives it whole in the cell's tooltip.
TEST(DocumentRowAmounts, AnAmountTooWideEndsWithAnEllipsisAndShowsWholeInTheTooltip)
{
    const QList<DocumentRowItem> items = rowsOf({Decimal::fromUnscaled(98'765'432'101'234, 2)});
    for (const bool arabic : {true, false}) {
        DocumentRows rows(DocumentRows::Actions{});
        applyLook(Look{arabic}, &rows);
        rows.resize(360, 300);
        rows.show();
        show(rows, items, true);
        const QRect band = rows.view()->visualRect(rows.model()->index(1));
        const QString whole = Formats::moneyAmount(items[0].summary.total);
        const QList<PaintedText> shown = amountsIn(TextRecorder::of(rows.view()->viewport()), band);
        ASSERT_EQ(shown.size(), 1) << arabic;
        EXPECT_TRUE(withoutMarks(shown[0].text).endsWith(u'\u2026')) << shown[0].text.toStdString();
        EXPECT_TRUE(wholeOrElided(shown[0].text, whole)) << shown[0].text.toStdString();
        EXPECT_FALSE(shown[0].cutSideways());

        QWidget *viewport = rows.view()->viewport();
        const QPoint at = shown[0].box.center().toPoint();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        EXPECT_EQ(QToolTip::text(), whole) << arabic;
        QToolTip::hideText();
    }
    applyLook(Look{}, nullptr);
}

// The viewport as painted now, its footer and all.
QImage frameOf(DocumentRows &rows)
{
    QApplication::processEvents();
    return rows.view()->viewport()->grab().toImage();
}

// A list kept through changes paints what a list built afresh for the same rows, marks, language,
// form, width and scroll position paints: after scrolling, a changed row, another open row, rows
// added at the end, a language switch, a narrower pane and the two-line form.
TEST(DocumentRowPaint, PaintsWhatAFreshListPaints)
{
    QList<Decimal> amounts;
    for (int i = 0; i < 40; ++i)
        amounts << Decimal::fromUnscaled(123'456'789 + 1'000'003LL * i * i, 2);
    QList<DocumentRowItem> items = rowsOf(amounts);
    bool arabic = true;
    int width = 1000;
    bool table = true;
    std::optional<QString> open = items[3].summary.uuid;
    int scrolled = 0;

    // No row under the pointer: a hovered row is drawn lighter.
    QCursor::setPos(-500, -500);
    DocumentRows kept(DocumentRows::Actions{});
    applyLook(Look{arabic}, &kept);
    const auto place = [&](DocumentRows &rows) {
        rows.resize(width, 600);
        rows.show();
        show(rows, items, table);
        rows.setMarks(open, false, {});
        QApplication::processEvents();
        rows.view()->verticalScrollBar()->setValue(scrolled);
    };
    place(kept);
    const auto check = [&](const char *step) {
        DocumentRows fresh(DocumentRows::Actions{});
        place(fresh);
        kept.view()->verticalScrollBar()->setValue(scrolled);
        EXPECT_TRUE(sameFrames(frameOf(kept), frameOf(fresh), u"document-rows"_s, QString::fromLatin1(step)));
    };
    check("first");

    scrolled = 700;
    check("scrolled");

    items[12].summary.receiverName = u"شركة الدلتا للمقاولات"_s;
    items[12].summary.total = Decimal::fromUnscaled(99'999'999'999, 2);
    items[13].summary.status = DocumentStatus::rejected;
    show(kept, items, table);
    check("rows changed");

    open = items[14].summary.uuid;
    kept.setMarks(open, false, {});
    check("another open row");

    items += rowsOf({Decimal::fromUnscaled(55'555, 2), Decimal::fromUnscaled(66'666'666, 2)});
    items[40].summary.uuid = u"MORE-1"_s;
    items[41].summary.uuid = u"MORE-2"_s;
    show(kept, items, table);
    check("rows added");

    arabic = false;
    applyLook(Look{arabic}, &kept);
    check("english");

    width = 640;
    kept.resize(width, 600);
    check("narrower");

    table = false;
    width = 400;
    kept.resize(width, 600);
    show(kept, items, table);
    check("two lines");

    arabic = true;
    applyLook(Look{arabic}, &kept);
    check("arabic two lines");
    applyLook(Look{}, nullptr);
}

} // namespace
} // namespace ravlo::test
