#include "l10n/formats.h"
#include "presentation/features/receipt_list/view/local_receipt_list.h"
#include "presentation/features/receipts/view/receipt_tile.h"

#include "widgets/painted_texts.h"
#include "widgets/same_frames.h"
#include "widgets/screenshots.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QListView>
#include <QScrollBar>
#include <QToolTip>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

const DateTime kRowsNow = DateTime::utc(2024, 3, 2, 12, 0, 0);

LocalReceipt receiptOf(int n, const QString &total, bool isReturn)
{
    LocalReceipt r;
    r.uuid = QString::number(n, 16).rightJustified(64, u'0');
    r.receiptNumber = u"POS-1-"_s + QString::number(100000 + n);
    r.typeCode = isReturn ? u"R"_s : u"S"_s;
    r.buyerName = n % 2 ? u"أحمد محمود عبد الرحمن"_s : u"Fatma Ali Hassan"_s;
    r.posSerial = u"POS-1"_s;
    r.status = n % 3 ? LocalReceiptStatus::valid : LocalReceiptStatus::pending;
    r.dateTimeIssued = kRowsNow.addSecs(-3'700LL * n);
    r.totalText = total;
    r.currency = u"EGP"_s;
    r.paymentMethod = u"C"_s;
    return r;
}

// The list view of the receipts as the stored list builds it: the model and the tile delegate.
struct ReceiptRows
{
    QListView view;
    LocalReceiptModel model;
    ReceiptTileDelegate *delegate = new ReceiptTileDelegate(&view);

    explicit ReceiptRows(const QList<LocalReceipt> &receipts)
    {
        delegate->setNow(kRowsNow);
        view.setItemDelegate(delegate);
        view.setUniformItemSizes(true);
        view.setFrameShape(QFrame::NoFrame);
        view.setModel(&model);
        model.setSource(receipts);
    }
};

// Sales and returns over a million show their amounts whole, inside the list and uncut, in both
// languages at the list's narrowest and default widths (its pane less the list's margins) and in a
// full window. An amount too wide for a narrow row ends with an ellipsis and its tooltip gives it
// whole.
TEST(ReceiptRowAmounts, ShowWholeOrEndWithAnEllipsisAndATooltip)
{
    const QList<LocalReceipt> receipts{receiptOf(0, u"1234567.89"_s, false), receiptOf(1, u"123456789.01"_s, false),
                                       receiptOf(2, u"123456789.01"_s, true), receiptOf(3, u"999999999.99"_s, true),
                                       receiptOf(4, u"987654321098765.43"_s, false)};
    for (const bool arabic : {true, false}) {
        ReceiptRows rows(receipts);
        applyLook(Look{arabic}, &rows.view);
        for (const int width : {256, 376, 1000}) {
            rows.view.resize(width, 400);
            rows.view.show();
            QApplication::processEvents();
            const QList<PaintedText> texts = TextRecorder::of(rows.view.viewport());
            const std::string look = (arabic ? "ar " : "en ") + std::to_string(width);
            const int viewportWidth = rows.view.viewport()->width();
            for (int row = 0; row < rows.model.rowCount(); ++row) {
                const LocalReceipt &r = receipts[row];
                const QString whole = Formats::money(r.isReturn() ? -r.totalAmount() : r.totalAmount(), r.currency);
                const QRect band = rows.view.visualRect(rows.model.index(row));
                // The amount's runs: its digits (one run), the currency and the marks around them.
                QList<PaintedText> amount;
                for (const PaintedText &t : texts) {
                    if (band.contains(t.box.center().toPoint()) && t.text.contains(u','))
                        amount << t;
                }
                ASSERT_EQ(amount.size(), 1) << look << " row " << row;
                const PaintedText &digits = amount.front();
                EXPECT_FALSE(digits.cutSideways()) << look << " row " << row << " " << digits.describe();
                EXPECT_TRUE(digits.box.left() >= -0.5 && digits.box.right() <= viewportWidth + 0.5)
                    << look << " row " << row << " " << digits.describe();
                const QString shown = withoutMarks(digits.text);
                if (row < 4 || width > 256) {
                    EXPECT_TRUE(withoutMarks(whole).contains(shown) && !shown.endsWith(u'\u2026'))
                        << look << " row " << row << " " << digits.describe();
                    continue;
                }
                // Hundreds of trillions in a narrow row: the start and an ellipsis.
                EXPECT_TRUE(wholeOrElided(digits.text, whole) && shown.endsWith(u'\u2026')) << look << " " << digits.describe();
                const QPoint at = digits.box.center().toPoint();
                QHelpEvent help(QEvent::ToolTip, at, rows.view.viewport()->mapToGlobal(at));
                QApplication::sendEvent(rows.view.viewport(), &help);
                EXPECT_EQ(QToolTip::text(), whole) << look;
                QToolTip::hideText();
            }
            saveShot(u"receipt-rows-amounts-"_s + QString::fromStdString(look).replace(u' ', u'-'), &rows.view);
        }
    }
    applyLook(Look{}, nullptr);
}

// A list kept through changes paints what a list built afresh for the same receipts, time,
// language, width and scroll position paints: after scrolling (a row part hidden above), changed
// and filtered receipts, a later minute, a language switch and a narrower list.
TEST(ReceiptRowPaint, PaintsWhatAFreshListPaints)
{
    QList<LocalReceipt> receipts;
    for (int i = 0; i < 40; ++i)
        receipts << receiptOf(i, QString::number(1234567 + 7919 * i * i) + u".25"_s, i % 5 == 4);
    DateTime now = kRowsNow;
    bool arabic = true;
    int width = 376;
    int scrolled = 0;
    QString search;

    // No row under the pointer: a hovered row is drawn lighter.
    QCursor::setPos(-500, -500);
    ReceiptRows kept(receipts);
    applyLook(Look{arabic}, &kept.view);
    const auto place = [&](ReceiptRows &rows) {
        rows.view.resize(width, 500);
        rows.view.show();
        QApplication::processEvents();
        rows.view.verticalScrollBar()->setValue(scrolled);
    };
    place(kept);
    const auto check = [&](const char *step) {
        ReceiptRows fresh(receipts);
        fresh.delegate->setNow(now);
        fresh.model.setFilter(ReceiptFilter::all, search);
        place(fresh);
        kept.view.verticalScrollBar()->setValue(scrolled);
        QApplication::processEvents();
        EXPECT_TRUE(sameFrames(kept.view.viewport()->grab().toImage(), fresh.view.viewport()->grab().toImage(),
                               u"receipt-rows"_s, QString::fromLatin1(step)));
    };
    check("first");

    // 100 px down: the top row is hidden past its middle.
    scrolled = 100;
    check("scrolled");

    receipts[3].buyerName = u"Delta Trading"_s;
    receipts[3].totalText = u"999999999.99"_s;
    receipts[4].status = LocalReceiptStatus::invalid;
    kept.model.setSource(receipts);
    check("receipts changed");

    search = u"POS-1-10001"_s;
    kept.model.setFilter(ReceiptFilter::all, search);
    scrolled = 0;
    check("filtered");

    search.clear();
    kept.model.setFilter(ReceiptFilter::all, search);
    now = now.addSecs(60);
    kept.delegate->setNow(now);
    check("a minute later");

    arabic = false;
    applyLook(Look{arabic}, &kept.view);
    check("english");

    width = 256;
    kept.view.resize(width, 500);
    check("narrower");
    applyLook(Look{}, nullptr);
}

} // namespace
} // namespace ravlo::test
