/*
 * Runs importReceipts on files written to disk and checks what the user is told, what the database
 * holds and what gets sent. Receipts are issued by the real builder, so their uuids match their
 * content unless a test edits the text afterwards. The import helper plays the user: it picks the
 * file, reads the report dialog and closes it, or picks up the message shown in its place. The
 * tests count on the base fixture having POS-1 set up for RIN 100200300. The last test renders a
 * hand-made report for screenshots.
 */
#include "presentation/features/receipt_list/view/receipt_import.h"
#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/router.h"
#include "presentation/widgets/native_dialogs.h"

#include "../receipt_display/receipt_display_fixture.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {
namespace {

// Returns the JSON of the draft as issued by the given device, seller and time. Serial and RIN are
// changed on a copy of the fixture profile before issuing, so a receipt from a foreign device or
// seller still has a valid uuid and is turned down for its origin alone. A different time gives a
// different receipt from the same draft.
QString issuedOn(const ReceiptDraft &draft, const QString &serial = QStringLiteral("POS-1"),
                 const QString &rin = QStringLiteral("100200300"), std::optional<DateTime> at = std::nullopt)
{
    PosProfile p = test::receiptProfile();
    p.serial = serial;
    p.rin = rin;
    ReceiptIssue issue = test::receiptIssue();
    if (at)
        issue.dateTimeIssued = *at;
    issue.receiptNumber = serial + QStringLiteral("-") + QString::number(issue.dateTimeIssued.microsSinceEpoch() % 100000);
    return test::receiptBuilder().issue(draft, test::receiptCalculator().calculate(draft), p, issue).json;
}

class ReceiptImportTest : public test::ReceiptDisplayTest
{
protected:
    // Imports the text as a picked file; the report's lines, or the message shown instead.
    struct Outcome
    {
        QStringList lines;
        std::optional<QString> message;
        bool pointsOfSale = false;
    };
    // The import waits for the user in its report dialog, so it is started detached and this
    // function polls beside it until a report or a message appears. Exactly one file name is
    // reused for each call; truncating keeps a shorter file from ending in leftovers of a longer
    // one.
    Outcome import(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("receipts.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
        NativeDialogs::reset();
        NativeDialogs::preloadOpenFileName(path);
        // Clears the message of an earlier import, which would otherwise end the wait below at
        // once and be taken for this one's result.
        messages->dismiss();
        bool done = false;
        // The pointers are passed as parameters because a coroutine keeps its parameters in its
        // own frame, while captures stay in the lambda object. The finished flag is a local of the
        // caller, which is why the caller waits for it before returning.
        auto run = [](ReceiptImportTest *self, bool *finished) -> QCoro::Task<> {
            co_await importReceipts(QPointer<QWidget>(&self->window), *self->services);
            *finished = true;
        };
        detach(run(this, &done), Logger::get(u"test"));
        Outcome outcome;
        until([&] {
            if (done || messages->currentText())
                return true;
            // The report is a window of its own and not a child of the test window, so it is
            // searched for among the top-level widgets by its object name.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible() && dialog->objectName() == u"importReport") {
                    // The content is read before the click on done, because the dialog may not
                    // outlive it.
                    outcome.lines = dialog->findChild<ImportReportView *>()->lines();
                    outcome.pointsOfSale = dialog->findChild<QPushButton *>(QStringLiteral("pointsOfSale")) != nullptr;
                    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("done")), Qt::LeftButton);
                    return true;
                }
            }
            return false;
        }, 20000);
        // Closing the report is not yet the end of the import; the coroutine still has to resume
        // and set the flag.
        until([&] { return done; });
        outcome.message = messages->currentText();
        return outcome;
    }
    // A failed query gives -1, so it cannot pass for an empty table.
    std::int64_t stored() { return test::runTask(database->selectInteger(QStringLiteral("SELECT COUNT(*) FROM pos_receipts"))).value_or(-1); }
};

// Joins the items as raw JSON without quoting them, so the text 7 becomes a number in the array
// and not a string.
QByteArray array(const QStringList &items)
{
    return (QStringLiteral("[") + items.join(QLatin1Char(',')) + QStringLiteral("]")).toUtf8();
}

// The cases share one database and run in order: the last one finds its receipt already there only
// because the first one stored it.
TEST_F(ReceiptImportTest, FileShapesAndWhatTheReportSays)
{
    const QString sale = issuedOn(test::saleReceipt());
    const QString foreign = issuedOn(test::foreignReceipt());
    QString edited = issuedOn(test::discountReceipt());
    // Changing a total after issuing leaves the uuid as it was, so it no longer matches the
    // content. The replacement relies on this exact text being in the JSON.
    edited.replace(QStringLiteral("\"totalSales\":300"), QStringLiteral("\"totalSales\":301"));
    QString noTime = issuedOn(test::returnReceipt());
    noTime.replace(QStringLiteral("\"dateTimeIssued\":\"2024-01-31T09:05:00Z\","), QString());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList lines;
        bool pointsOfSale = false;
    };
    // Each case that should add a receipt uses one not stored before, which is why the array case
    // issues the sale at another time. The number 7 in it is counted as unreadable without
    // stopping its neighbour. Two receipts from POS-9 name that serial once, and only this case
    // offers the button to the points of sale. The other taxpayer's receipt comes from a known
    // serial, so the RIN 999888777 alone keeps it out.
    const Case cases[] = {
        {"one object", sale.toUtf8(), {QStringLiteral("1 receipt added and queued for sending.")}},
        {"a RECEIPTS key", (QStringLiteral("{\"RECEIPTS\":[") + foreign + QStringLiteral("]}")).toUtf8(),
         {QStringLiteral("1 receipt added and queued for sending.")}},
        {"an array with a number", array({QStringLiteral("7"), issuedOn(test::saleReceipt(), QStringLiteral("POS-1"), QStringLiteral("100200300"), DateTime::utc(2024, 2, 1, 8, 0, 0))}),
         {QStringLiteral("1 receipt added and queued for sending."), QStringLiteral("1 receipt couldn't be read.")}},
        {"an edited receipt and one without issue time", array({edited, noTime}),
         {QStringLiteral("No receipts were added."),
          QStringLiteral("UUID doesn't match the content (changed after issuing?): ") + ReceiptContent::fromJson(edited).receiptNumber +
              QStringLiteral(", ") + ReceiptContent::fromJson(noTime).receiptNumber}},
        {"an unknown serial, twice", array({issuedOn(test::saleReceipt(), QStringLiteral("POS-9")), issuedOn(test::foreignReceipt(), QStringLiteral("POS-9"))}),
         {QStringLiteral("No receipts were added."),
          QStringLiteral("From POS devices not set up here: POS-9. Add them with their credentials, then import again.")},
         true},
        {"another taxpayer", issuedOn(test::saleReceipt(), QStringLiteral("POS-1"), QStringLiteral("999888777"), DateTime::utc(2024, 2, 2, 8, 0, 0)).toUtf8(),
         {QStringLiteral("No receipts were added."), QStringLiteral("From another taxpayer (seller RIN is not the POS's): ") +
                                                         ReceiptContent::fromJson(issuedOn(test::saleReceipt(), QStringLiteral("POS-1"), QStringLiteral("999888777"), DateTime::utc(2024, 2, 2, 8, 0, 0))).receiptNumber}},
        {"the first file again", sale.toUtf8(), {QStringLiteral("No receipts were added."), QStringLiteral("1 was already here.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = import(c.bytes);
        EXPECT_EQ(outcome.lines, c.lines);
        EXPECT_EQ(outcome.pointsOfSale, c.pointsOfSale);
    }
}

TEST_F(ReceiptImportTest, AddedReceiptsAreQueuedAndSetAnEmptyChainsHead)
{
    // The file lists the receipt of 3 February before that of 1 February. The chain's head must be
    // the one issued last, so simply taking the last item of the file would give the wrong uuid.
    const QString older = issuedOn(test::saleReceipt(), QStringLiteral("POS-1"), QStringLiteral("100200300"), DateTime::utc(2024, 2, 1, 8, 0, 0));
    const QString newer = issuedOn(test::foreignReceipt(), QStringLiteral("POS-1"), QStringLiteral("100200300"), DateTime::utc(2024, 2, 3, 8, 0, 0));
    const int before = api.submissions();
    import(array({newer, older}));
    EXPECT_TRUE(until([&] { return api.submissions() > before; }, 20000));
    const PosChainState chain = test::runTask(c().read(r().posRepositoryProvider)->chain(QStringLiteral("POS-1")));
    EXPECT_EQ(chain.lastUuid, ReceiptContent::fromJson(newer).uuid);
    // The same file again adds nothing and sends nothing.
    const int after = api.submissions();
    const Outcome again = import(array({newer, older}));
    EXPECT_EQ(again.lines.value(0), QStringLiteral("No receipts were added."));
    // Nothing signals that no submission will come, so the test allows a short time for one to
    // show up.
    QTest::qWait(300);
    EXPECT_EQ(api.submissions(), after);
}

TEST_F(ReceiptImportTest, FilesWithoutReceiptJsonSaySoAndStoreNothing)
{
    // The first 80 bytes of a receipt are JSON that breaks off in the middle.
    const QByteArray cut = issuedOn(test::saleReceipt()).toUtf8().left(80);
    // 0xC3 opens a two-byte UTF-8 sequence, and the bracket after it cannot continue one, so
    // decoding fails before any parsing. The last input, 12, is valid JSON but neither an object
    // nor an array.
    const QByteArray notUtf8 = QByteArray("[") + QByteArray(1, char(0xC3)) + QByteArray("]");
    for (const QByteArray &bytes : {notUtf8, QByteArray("  \n"), cut, QByteArray("12")}) {
        const Outcome outcome = import(bytes);
        EXPECT_EQ(outcome.message, QStringLiteral("The file doesn't contain receipt JSON.")) << bytes.toStdString();
        EXPECT_TRUE(outcome.lines.isEmpty());
    }
    EXPECT_EQ(stored(), 0);
}

TEST_F(ReceiptImportTest, ADatabaseFailureStoresNothing)
{
    // The pattern % matches any uuid, so each insert into the table is aborted and the import
    // meets a database error with perfectly readable receipts.
    sql(QStringLiteral("CREATE TRIGGER refuse AFTER INSERT ON pos_receipts WHEN NEW.uuid LIKE '%' BEGIN "
                       "SELECT RAISE(ABORT, 'disk says no'); END"));
    const Outcome outcome = import(array({issuedOn(test::saleReceipt()), issuedOn(test::foreignReceipt())}));
    EXPECT_TRUE(outcome.lines.isEmpty());
    ASSERT_TRUE(outcome.message.has_value());
    // The wording is left open; it only must not blame the file, whose content was fine.
    EXPECT_NE(*outcome.message, QStringLiteral("The file doesn't contain receipt JSON."));
    sql(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_EQ(stored(), 0);
}

TEST_F(ReceiptImportTest, ArabicCountsTakeTheirPluralForms)
{
    // One number for each Arabic plural form used here: 2 takes the dual, which has no digit in
    // the sentence, 5 the form for 3 to 10, 12 the one for 11 to 99, and 100 the general one.
    const AppLocalizations &ar = appLocalizations(AppLanguage::ar);
    EXPECT_EQ(ar.importAdded(2), QStringLiteral("أُضيف إيصالان إلى قائمة الإرسال."));
    EXPECT_EQ(ar.importAdded(5), QStringLiteral("أُضيفت 5 إيصالات إلى قائمة الإرسال."));
    EXPECT_EQ(ar.importAdded(12), QStringLiteral("أُضيف 12 إيصالًا إلى قائمة الإرسال."));
    EXPECT_EQ(ar.importAdded(100), QStringLiteral("أُضيف 100 إيصال إلى قائمة الإرسال."));
}

TEST_F(ReceiptImportTest, TheOpenDialogTakesJsonAndTextInAnyCase)
{
    NativeDialogs::reset();
    // No file name means the user cancelled: the import must end quietly, and the check at the end
    // confirms that no message was shown. The dialog's file group is recorded all the same.
    NativeDialogs::preloadOpenFileName(std::nullopt);
    test::runTask(importReceipts(QPointer<QWidget>(&window), *services));
    const FileTypeGroup group = NativeDialogs::lastOpenGroup();
    EXPECT_EQ(group.label, QStringLiteral("JSON"));
    // The expression is case-sensitive by default, so the extension pattern itself has to accept
    // both cases of each letter.
    const QRegularExpression json(QRegularExpression::wildcardToRegularExpression(QStringLiteral("*.") + group.extensions.value(0)));
    const QRegularExpression txt(QRegularExpression::wildcardToRegularExpression(QStringLiteral("*.") + group.extensions.value(1)));
    for (const char *name : {"a.json", "a.JSON", "a.Json"})
        EXPECT_TRUE(json.match(QString::fromLatin1(name)).hasMatch()) << name;
    EXPECT_TRUE(txt.match(QStringLiteral("b.TxT")).hasMatch());
    EXPECT_FALSE(messages->currentText().has_value());
}

// Every kind of line at once, in the four looks: the report's width must hold the longest ones.
TEST(ImportReportScreens, Screenshots)
{
    // Filled by hand, so neither a database nor an import is involved.
    ReceiptImportReport report;
    report.added = 12;
    report.already = 3;
    report.badUuid = {QStringLiteral("R1-000004"), QStringLiteral("R1-000009")};
    report.unknownPos = {QStringLiteral("POS-9"), QStringLiteral("POS-12")};
    report.otherSeller = {QStringLiteral("R2-000001")};
    // The width is the view's 440 plus margins of 24 on either side, 488 in all. The callback
    // hands over a fresh host that owns the layout and the view, and the stretch keeps the report
    // at the top.
    test::saveScreenshots(QStringLiteral("receipts-import-report"), {488, 420}, [&] {
        auto host = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(host.get());
        column->setContentsMargins(24, 22, 24, 18);
        auto *view = new ImportReportView(report, 2, host.get());
        view->setFixedWidth(440);
        column->addWidget(view);
        column->addStretch(1);
        return host;
    });
}

} // namespace
} // namespace ravlo
