// The receipt PDF of a 1,000-line receipt on A4 and of a 200-line one on the roll, beside drawing
// the same strings at fixed positions on a PDF writer with the same fonts, in the same run.
// Goal: within 2x of the bare drawing.
#include "presentation/features/receipts/receipt_pdf.h"

#include "domain/receipts/receipt_calculator.h"
#include "domain/receipts/receipt_document_builder.h"
#include "qt_bench_main.h"
#include "ratio_reporter.h"
#include "shipped_code_tables.h"
#include "support/run_task.h"
#include "support/source_tree.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// Goes through the real calculator and builder, so that both sides of the comparison start from
// the same receipt text with computed totals and taxes.
QString receiptJson(int lineCount)
{
    PosProfile p;
    p.serial = u"POS-0001"_s;
    p.rin = u"100200300"_s;
    p.companyTradeName = u"متجر المثال"_s;
    p.activityCode = u"4620"_s;
    ReceiptDraft d;
    d.buyer.name = u"عميل نقدي"_s;
    for (int i = 0; i < lineCount; ++i) {
        ReceiptLineDraft l;
        l.id = u"l"_s + QString::number(i + 1);
        l.internalCode = u"SKU-"_s + QString::number(i);
        // Arabic and Latin descriptions alternate, so text of both directions is laid out.
        l.description = (i % 2 ? u"صنف رقم "_s : u"Item number "_s) + QString::number(i);
        l.itemCode = u"EG-100200300-"_s + QString::number(i % 50);
        l.quantity = Decimal::fromUnscaled(1 + i % 7, 0);
        // The unscaled price grows by 37 a line (1000123, 1000160, 1000197), so no two lines print
        // the same price.
        l.unitPrice = Decimal::fromUnscaled(1000123 + 37 * i, 4);
        l.taxes.append(TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt});
        d.lines.append(l);
    }
    const CodeTables &tables = bench::shippedCodeTables();
    const ReceiptCalculator calculator(tables);
    const ReceiptDocumentBuilder builder(tables);
    return builder.issue(d, calculator.calculate(d), p, ReceiptIssue{DateTime::utc(2024, 1, 31, 9, 5, 0), u"R1-1"_s, {}, {}}).json;
}

const EtaEnvironment &environment()
{
    static const EtaEnvironment e = EtaEnvironment::preprod();
    return e;
}

// The input is prepared before the loop; the timed part is the building of the PDF alone, run to
// its end in each pass.
void build(benchmark::State &state, ReceiptPaper paper)
{
    ReceiptPdfFonts::setFolder(test::sourcePath(u"assets/fonts/pdf"_s));
    const ReceiptPdfInput input = receiptPdfInput(receiptJson(int(state.range(0))), AppLanguage::ar, environment(),
                                                  bench::shippedCodeTables());
    for (auto _ : state)
        benchmark::DoNotOptimize(test::runTask(buildReceiptPdf(input, paper)));
}

// The strings the layout prints for each line, drawn one under another.
void bare(benchmark::State &state, ReceiptPaper paper)
{
    ReceiptPdfFonts::setFolder(test::sourcePath(u"assets/fonts/pdf"_s));
    // Loaded once, outside the timing. The family names come from the same folder that build()
    // sets, so both sides draw with the same fonts.
    const QStringList families = test::runTask(ReceiptPdfFonts::load()).families;
    const ReceiptContent content = ReceiptContent::fromJson(receiptJson(int(state.range(0))));
    for (auto _ : state) {
        // A new buffer and writer in each pass, so that starting and finishing a document, its
        // fonts included, counts as it does for the real PDF.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 720 dots per inch one unit is a tenth of a point; the coordinates below are in these
        // units.
        writer.setResolution(720);
        const bool a4 = paper == ReceiptPaper::a4;
        // The roll is 80 mm wide (226.77 points) and a single page, whose height grows by 60
        // points a line. That matches the step of 600 units below: 200 lines give 12,040 points.
        writer.setPageSize(a4 ? QPageSize(QPageSize::A4)
                              : QPageSize(QSizeF(226.77, 40 + 60.0 * content.lines.size()), QPageSize::Point));
        QPainter painter(&writer);
        QFont font;
        font.setFamilies(families);
        font.setPointSizeF(8);
        painter.setFont(font);
        qreal y = 200;
        for (const ReceiptContentLine &line : content.lines) {
            // With y from 200 in steps of 140, a page takes 56 lines (the last at 7,900) and 1,000
            // lines take 18 pages. The roll has no page breaks.
            if (a4 && y > 8000) {
                writer.newPage();
                y = 200;
            }
            const QStringList texts{line.description, line.quantity.toString(), line.unitPrice.toString(), line.total.toString(),
                                    line.itemCode, line.internalCode, line.unitType};
            qreal x = 200;
            for (const QString &t : texts) {
                painter.drawText(QPointF(x, y), t);
                // Seven strings a line: the last begins at 4,400 units on A4 and at 1,700 on the
                // roll, inside the width of either paper.
                x += a4 ? 700 : 250;
            }
            y += a4 ? 140 : 600;
        }
        // Ending the painter finishes the document; before that the buffer does not hold a
        // complete PDF.
        painter.end();
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_PdfA4_Ours(benchmark::State &state) { build(state, ReceiptPaper::a4); }
void BM_PdfA4_Bare(benchmark::State &state) { bare(state, ReceiptPaper::a4); }
void BM_PdfRoll_Ours(benchmark::State &state) { build(state, ReceiptPaper::roll80); }
void BM_PdfRoll_Bare(benchmark::State &state) { bare(state, ReceiptPaper::roll80); }

} // namespace

// Wall time is measured to agree with the clock the reporter is given in main, and the suffixes
// Ours and Bare are the two words it is given.
BENCHMARK(BM_PdfA4_Ours)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfA4_Bare)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfRoll_Ours)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfRoll_Bare)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Must come before the application object is made, since Qt picks its platform plugin then.
    // With this one no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RatioReporter reporter("Ours", "Bare", "Receipt PDF / the same strings drawn at fixed places (goal: within 2x)",
                           RatioReporter::Clock::wall);
    return bench::runWithQt<QGuiApplication>(argc, argv, &reporter);
}
