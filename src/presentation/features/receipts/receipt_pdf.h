#pragma once

#include "core/config/eta_environment.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/settings.h"
#include "domain/receipts/receipt_codes.h"
#include "domain/receipts/receipt_content.h"
#include "l10n/app_localizations.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace ravlo {

enum class ReceiptPaper { roll80, a4 };

// What one receipt PDF is made of.
struct ReceiptPdfInput
{
    ReceiptContent content;
    QString qrData;       // the verification link, else the UUID (possibly empty)
    bool arabic = true;   // the page's language and direction
    QString title;        // by the receipt type
    std::function<QString(const QString &)> taxName;
    QString paymentLabel;
    std::optional<QString> buyerIdLabel; // none: "National ID"

    const AppLocalizations &l10n() const;
};

// The input of a receipt JSON text in a language; fails when the text is not a JSON object.
ReceiptPdfInput receiptPdfInput(const QString &json, AppLanguage language, const EtaEnvironment &environment,
                                const CodeTables &codeTables);

// "Sales receipt", "Return receipt" or "Return receipt (no reference)".
QString receiptTitle(const AppLocalizations &l10n, std::optional<ReceiptType> type);

// The two families of the receipt PDF (Noto Sans, Noto Sans Arabic; regular and bold), read from
// the shipped files once per process. A failed read keeps nothing, so the next call reads again.
class ReceiptPdfFonts
{
public:
    QStringList families;

    static QCoro::Task<ReceiptPdfFonts> load();
    // The folder read: "assets/fonts/pdf" beside the program unless the window's start-up (which
    // knows where the shipped files are) or a test sets another; empty puts the default back.
    static void setFolder(const QString &folder);
    static QString folder();
    static void forgetLoaded();
};

// The PDF of the receipt on the paper, laid out and painted on a worker thread.
QCoro::Task<QByteArray> buildReceiptPdf(ReceiptPdfInput input, ReceiptPaper paper);

} // namespace ravlo
