#pragma once

#include "domain/receipts/receipt_reader.h"
#include "domain/receipts/receipt_records.h"
#include "presentation/widgets/themed_widget.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>

class QDialog;

namespace ravlo {

class AppServices;

// The receipts of a JSON file's bytes: those that read, and how many split-out texts did not.
// Bytes that are not UTF-8, or text with no receipt JSON in it, fail as a RawJsonFormatError.
struct ReceiptFileReading
{
    QList<ParsedReceipt> receipts;
    qsizetype unreadable = 0;
};
ReceiptFileReading readReceiptFile(const QByteArray &bytes);

// Picks a JSON file of receipts, stores those issued on this installation's devices to be sent,
// starts a queue pass when any was added and reports what happened to each. Reading runs on a
// worker thread; messages and the report only while the view is shown.
QCoro::Task<> importReceipts(QPointer<QWidget> view, AppServices &services);

// The report of an import: one line per fact, and a way to the POS devices when some were missing.
class ImportReportView final : public ThemedWidget
{
    Q_OBJECT
public:
    ImportReportView(const ReceiptImportReport &report, qsizetype unreadable, QWidget *parent = nullptr);
    QStringList lines() const;

protected:
    void refreshTheme() override;

private:
    struct Line
    {
        class QLabel *icon;
        class QLabel *text;
        int tone; // 0 success, 1 plain, 2 error
        int glyph;
    };
    QList<Line> m_lines;
};

// The dialog around the report; ends when it closes.
QCoro::Task<> showImportReport(QPointer<QWidget> view, AppServices &services, ReceiptImportReport report, qsizetype unreadable);

} // namespace ravlo
