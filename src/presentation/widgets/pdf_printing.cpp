#include "presentation/widgets/pdf_printing.h"

#include "core/errors/failure.h"

#include <QCoro/QCoroSignal>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPrinter>

#include <algorithm>

namespace ravlo {

namespace {

// A printed page needs no more; a 1200 dpi picture of an A4 page would take half a gigabyte.
constexpr int kMostDpi = 600;
// The picture of a page is rendered in bands of at most this many pixels (16 MB each).
constexpr int kBandPixels = 4 * 1024 * 1024;

} // namespace

QCoro::Task<> untilPdfRead(QPdfDocument &document)
{
    while (document.status() == QPdfDocument::Status::Loading)
        co_await qCoro(&document, &QPdfDocument::statusChanged);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        throw UnexpectedFailure(QStringLiteral("The PDF could not be read for printing"));
}

QPageLayout pdfPaper(QPdfDocument &document)
{
    const QPageSize size(document.pagePointSize(0), QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
}

void printPdfPages(QPdfDocument &document, QPrinter &printer)
{
    if (printer.resolution() > kMostDpi)
        printer.setResolution(kMostDpi);
    // The pages are drawn as the PDF has them, over the whole sheet: never laid out again.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw UnexpectedFailure(QStringLiteral("The printer could not start"));
    // Text and QR codes stay sharp: no JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const qreal perPoint = printer.resolution() / 72.0;
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0 && !printer.newPage())
            throw UnexpectedFailure(QStringLiteral("The printer refused a page"));
        const QSizeF natural = document.pagePointSize(i) * perPoint;
        const QRectF sheet = printer.paperRect(QPrinter::DevicePixel);
        const qreal scale = std::min({1.0, sheet.width() / natural.width(), sheet.height() / natural.height()});
        const QSize pixels(std::max(1, qRound(natural.width() * scale)), std::max(1, qRound(natural.height() * scale)));
        const QPoint origin(qRound(sheet.left() + (sheet.width() - pixels.width()) / 2), qRound(sheet.top()));
        const int band = std::max(1, kBandPixels / pixels.width());
        for (int top = 0; top < pixels.height(); top += band) {
            const int rows = std::min(band, pixels.height() - top);
            QPdfDocumentRenderOptions options;
            options.setScaledSize(pixels);
            options.setScaledClipRect(QRect(0, top, pixels.width(), rows));
            const QImage image = document.render(i, QSize(pixels.width(), rows), options);
            painter.drawImage(origin + QPoint(0, top), image);
        }
    }
    if (!painter.end())
        throw UnexpectedFailure(QStringLiteral("The printer did not finish"));
}

} // namespace ravlo
