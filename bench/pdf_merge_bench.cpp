// Printing several documents merges their PDFs into one job: 50 two-page PDFs, read from their
// files, merged and the result written, beside the qpdf command merging the same files in the
// same run (wall clock: the command runs in a process of its own). Goal: not slower than the
// command. Without the command the comparison is skipped and says so.
#include "presentation/features/documents/pdf_merge.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kDocuments = 50;

// A two-page invoice-like PDF: a heading, some lines of text and a table's rules on each page.
QByteArray documentPdf(int n)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    QPainter painter(&writer);
    for (int page = 1; page <= 2; ++page) {
        if (page > 1)
            writer.newPage();
        painter.setFont(QFont(u"Sans"_s, 16));
        painter.drawText(200, 300, u"Invoice INV-2024-%1, page %2"_s.arg(n, 6, 10, QChar(u'0')).arg(page));
        painter.setFont(QFont(u"Sans"_s, 9));
        for (int line = 0; line < 30; ++line) {
            const int y = 500 + line * 90;
            painter.drawLine(200, y + 20, 2300, y + 20);
            painter.drawText(220, y, u"Item %1 · EG-100200300-%2 · 2 × 50.00 = 100.00 EGP"_s.arg(line + 1).arg(n * 100 + line));
        }
    }
    painter.end();
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct Files
{
    QTemporaryDir dir;
    QStringList paths;
};

const Files &files()
{
    static Files made;
    if (made.paths.isEmpty()) {
        for (int i = 0; i < kDocuments; ++i) {
            const QString path = made.dir.filePath(u"doc-%1.pdf"_s.arg(i, 2, 10, QChar(u'0')));
            writeFile(path, documentPdf(i));
            made.paths << path;
        }
    }
    return made;
}

void BM_Merge50_ours(benchmark::State &state)
{
    const Files &f = files();
    const QString out = f.dir.filePath(u"ours.pdf"_s);
    for (auto _ : state) {
        QList<QByteArray> pdfs;
        for (const QString &path : f.paths) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            pdfs << file.readAll();
        }
        if (!writeFile(out, mergePdfs(pdfs))) {
            state.SkipWithError("the merged PDF could not be written");
            return;
        }
    }
    state.counters["bytes"] = double(QFile(out).size());
}

void BM_Merge50_qpdf(benchmark::State &state)
{
    const QString qpdf = QStandardPaths::findExecutable(u"qpdf"_s);
    if (qpdf.isEmpty()) {
        state.SkipWithError("the qpdf command is not installed: comparison skipped");
        return;
    }
    const Files &f = files();
    const QString out = f.dir.filePath(u"qpdf.pdf"_s);
    const QStringList args = QStringList{u"--empty"_s, u"--pages"_s} + f.paths + QStringList{u"--"_s, out};
    for (auto _ : state) {
        QProcess process;
        process.start(qpdf, args);
        // Exit code 3 is success with warnings.
        if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
            (process.exitCode() != 0 && process.exitCode() != 3)) {
            state.SkipWithError("the qpdf command failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFile(out).size());
}

} // namespace

BENCHMARK(BM_Merge50_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Merge50_qpdf)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RatioReporter reporter("ours", "qpdf", "Ours over the qpdf command, same files (goal: at most 1.00x):",
                           RatioReporter::Clock::wall);
    return ravlo::bench::runWithQt<QGuiApplication>(argc, argv, &reporter);
}
