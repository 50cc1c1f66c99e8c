/*
 * Imports receipts from a JSON or text file the user picks and reports the outcome. importReceipts
 * drives the sequence: the bytes are read on a worker, decoded and parsed on a worker, handed to
 * the receipt repository, and the resulting counts and lists go into a modal dialog. Receipts that
 * fail to parse are counted apart from the repository's report and join it only in
 * ImportReportView. The view is held weakly and checked again after waits, because the user can
 * close it while work is running.
 */
#include "presentation/features/receipt_list/view/receipt_import.h"

#include "core/errors/failure.h"
#include "core/json/raw_json_parser.h"
#include "core/logging/logger.h"
#include "data/backup/worker_task.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/services/app_services.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx tTitle{u"Import receipts…", u"استيراد إيصالات…"};
// Ends in a colon and a space because the receipt numbers are appended directly; the next two
// prefixes work the same way.
constexpr Tx tMismatch{u"UUID doesn't match the content (changed after issuing?): ",
                       u"المعرّف لا يطابق المحتوى (هل عُدّل بعد الإصدار؟): "};
constexpr Tx tOtherSeller{u"From another taxpayer (seller RIN is not the POS's): ",
                          u"من ممول آخر (رقم تسجيل البائع لا يطابق نقطة البيع): "};
constexpr Tx tUnknownPos{u"From POS devices not set up here: ", u"من نقاط بيع غير مُعدّة هنا: "};
constexpr Tx tUnknownPosEnd{u". Add them with their credentials, then import again.", u". أضفها ببيانات دخولها ثم أعد الاستيراد."};
constexpr Tx tPointsOfSale{u"Points of sale", u"نقاط البيع"};
constexpr Tx tDone{u"Done", u"تم"};
constexpr Tx tNoReceipts{u"The file doesn't contain receipt JSON.", u"الملف لا يحتوي على إيصالات بصيغة JSON."};

// mid stops at the end of a shorter list, so 3 numbers give 3 and 25 give the first 10, with no
// mark for the rest.
QString firstTen(const QStringList &numbers)
{
    return numbers.mid(0, 10).join(QStringLiteral(", "));
}

// The path is taken by value and copied again into the worker's lambda, so neither depends on the
// caller's string while the read is under way.
QCoro::Task<QByteArray> readFile(QString path)
{
    auto reading = runOnWorker([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw StorageFailure(StorageProblem::other, QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString(),
                                 path);
        return file.readAll();
    });
    co_return co_await reading;
}

} // namespace

ReceiptFileReading readReceiptFile(const QByteArray &bytes)
{
    // Stateless makes a multi-byte sequence cut off at the end of the file count as an error;
    // otherwise the decoder would hold it back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object, and storing it as a QString is what runs the conversion. With
    // auto here, hasError below would be asked before anything was decoded.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw RawJsonFormatError(QStringLiteral("The file is not UTF-8"), QString(), 0);
    ReceiptFileReading reading;
    // Splitting happens outside the try, so a format error there rejects the whole file, while one
    // from parse costs a single receipt. Five pieces of which two fail to parse give three
    // receipts and unreadable = 2.
    for (const QString &raw : ReceiptReader::splitReceipts(text)) {
        try {
            reading.receipts << ReceiptReader::parse(raw);
        } catch (const RawJsonFormatError &) {
            ++reading.unreadable;
        }
    }
    return reading;
}

// services is held by reference across every wait, so it must outlive the task; the view need not.
QCoro::Task<> importReceipts(QPointer<QWidget> view, AppServices &services)
{
    // Linux dialogs compare extensions exactly: every letter case is offered.
    auto asking = NativeDialogs::openFileName(
        view.data(), FileTypeGroup{QStringLiteral("JSON"), {QStringLiteral("[jJ][sS][oO][nN]"), QStringLiteral("[tT][xX][tT]")}});
    const std::optional<QString> path = co_await asking;
    // No path means nothing was chosen, and a view that went away while the dialog was open ends
    // the import before anything is read.
    if (!path || !view)
        co_return;
    try {
        auto loading = readFile(*path);
        const QByteArray bytes = co_await loading;
        // Decoding, splitting and reading a large file stay off the window's thread.
        auto parsing = runOnWorker([bytes] { return readReceiptFile(bytes); });
        const ReceiptFileReading reading = co_await parsing;
        // The view is deliberately not needed from here until the report: once a file is chosen,
        // closing the view does not stop the receipts from being stored.
        auto repository = services.container().read(services.receipts.receiptRepositoryProvider);
        auto importing = repository->import(reading.receipts);
        const ReceiptImportReport report = co_await importing;
        // The queue runs only when something new was stored. It is detached, so the report does
        // not wait for it, and it starts before the view check so that a closed view does not hold
        // it up.
        if (report.added > 0)
            detach(services.container().read(services.receipts.receiptQueueProvider)->run(), Logger::get(u"Receipts"));
        if (!view)
            co_return;
        auto showing = showImportReport(view, services, report, reading.unreadable);
        co_await showing;
    } catch (const RawJsonFormatError &) {
        // Reached when the file as a whole is unusable, for example when it is not UTF-8. Single
        // unreadable receipts appear as a count in the report instead.
        if (view)
            showMessage(view, tNoReceipts.text(activeL10n()));
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
    }
}

// The report is only read during construction; its content is turned into label texts, so it need
// not outlive the call.
ImportReportView::ImportReportView(const ReceiptImportReport &report, qsizetype unreadable, QWidget *parent)
    : ThemedWidget(parent)
{
    const AppLocalizations &l10n = activeL10n();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adds one row and records it in m_lines. The icon label stays empty here, because its pixmap
    // depends on the theme. Tone 0 marks success, 1 is neutral and 2 marks a problem.
    auto add = [this, layout](int glyph, int tone, const QString &text) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        auto *icon = new QLabel(this);
        icon->setFixedSize(20, 20);
        auto *label = new QLabel(text, this);
        // Parts of the text can come from the imported receipts; plain text keeps QLabel from
        // interpreting them as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        layout->addLayout(row);
        m_lines << Line{icon, label, tone, glyph};
    };
    // This line appears even for zero added, so the report is never empty; the others appear only
    // when they have something to tell. With 3 added, 1 already present and nothing else, there
    // are two lines.
    add(int(IconSubject::checkCircleOutline), 0, l10n.importAdded(report.added));
    if (report.already > 0)
        add(int(IconSubject::copy), 1, l10n.importDuplicates(report.already));
    if (!report.badUuid.isEmpty())
        add(int(IconSubject::errorOutline), 2, tMismatch.text(l10n) + firstTen(report.badUuid));
    if (!report.otherSeller.isEmpty())
        add(int(IconSubject::business), 2, tOtherSeller.text(l10n) + firstTen(report.otherSeller));
    // Listed in full, not through firstTen, since the closing sentence asks the user to add these
    // devices.
    if (!report.unknownPos.isEmpty())
        add(int(IconSubject::pointOfSale), 2,
            tUnknownPos.text(l10n) + report.unknownPos.join(QStringLiteral(", ")) + tUnknownPosEnd.text(l10n));
    if (unreadable > 0)
        add(int(IconSubject::warning), 2, l10n.importUnreadableCount(unreadable));
    // Must come after the last add: it walks m_lines to give the icons their pixmaps and the texts
    // their style.
    refreshTheme();
}

// Reads the labels themselves, so the result is the displayed text in display order, starting with
// the added count.
QStringList ImportReportView::lines() const
{
    QStringList lines;
    for (const Line &line : m_lines)
        lines << line.text->text();
    return lines;
}

void ImportReportView::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    for (const Line &line : m_lines) {
        // The colour is drawn into the pixmap, so a theme change needs new pixmaps. Tones other
        // than 0 and 2 fall through to the soft ink.
        const QColor color = line.tone == 0 ? theme.status.success : line.tone == 2 ? theme.onErrorContainer() : theme.tokens.inkSoft;
        line.icon->setPixmap(themedIcon(IconSubject(line.glyph), color).pixmap(20, 20));
        styleLabel(line.text, theme.font(TextRole::bodyMedium), theme.tokens.ink);
    }
}

// The view must be alive on entry, as it is used at once for the window and the theme. The report
// is a copy owned by the coroutine.
QCoro::Task<> showImportReport(QPointer<QWidget> view, AppServices &services, ReceiptImportReport report, qsizetype unreadable)
{
    const AppLocalizations &l10n = activeL10n();
    QPointer<ModalDialog> dialog = new ModalDialog(view->window());
    dialog->setObjectName(QStringLiteral("importReport"));
    dialog->setWindowTitle(tTitle.text(l10n));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    auto *title = new QLabel(tTitle.text(l10n), dialog);
    styleLabel(title, themeFor(view).font(TextRole::titleLarge), themeFor(view).tokens.ink);
    column->addWidget(title);
    auto *body = new ImportReportView(report, unreadable, dialog);
    // The fixed width gives the wrapping labels a limit, so a long list of numbers makes the
    // dialog taller, not wider.
    body->setFixedWidth(440);
    column->addWidget(body);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    if (!report.unknownPos.isEmpty()) {
        auto *pos = new QPushButton(tPointsOfSale.text(l10n), dialog);
        pos->setObjectName(QStringLiteral("pointsOfSale"));
        pos->setProperty("variant", QStringLiteral("text"));
        // The dialog is closed before the router moves to the settings section. Capturing services
        // by reference refers to the caller's object, not to this function's parameter.
        QObject::connect(pos, &QPushButton::clicked, dialog, [dialog, &services] {
            dialog->accept();
            services.container().read(services.shell.routerProvider)->go(AppRoutes::settingsSection(QStringLiteral("pos")));
        });
        actions->addWidget(pos);
    }
    auto *done = new QPushButton(tDone.text(l10n), dialog);
    done->setObjectName(QStringLiteral("done"));
    done->setProperty("variant", QStringLiteral("filled"));
    QObject::connect(done, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    actions->addWidget(done);
    column->addLayout(actions);
    // The answer is dropped because both buttons merely accept; going to the points of sale is
    // done in that button's own handler.
    auto answering = awaitDialog(dialog.data());
    co_await answering;
}

} // namespace ravlo
