// Qt's own file, print and message dialogs, opened for real (no preloaded answer) and answered
// through their widgets as a person does: each awaited flow goes on, whichever way the dialog ends.
#include "field_fixture.h"
#include "pending_task.h"
#include "qt_dialogs.h"
#include "receipt_display/pdf_tools.h"

#include "presentation/app/window/main_window.h"
#include "presentation/features/csv_import/view/transfer_actions.h"
#include "presentation/features/documents/view/document_pdfs.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/widgets/awaited_dialog.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/small_actions.h"
#include "support/time_scale.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QComboBox>
#include <QTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using qt_dialogs::shown;

// Milliseconds allowed for a flow to end, a window to clear or a label to change. It is the same
// length shown() waits by default, so a dialog that never opens and a flow that never resumes are
// given equal time.
constexpr int kDialogMs = 10000;

// How a person ends a dialog without answering it.
enum class Dismissal { cancelButton, escape, windowClosed };

// Each test starts a flow with collect(), which puts its outcome in a shared Pending, then fetches
// the open dialog with shown(), answers or dismisses it, and only after ended() looks at the
// outcome. The dialog pointer is not used once the flow has gone on, as the dialog may be deleted
// by then.
class RealDialogs : public FieldTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since the message host is built on its window. The reset keeps a
        // folder remembered by an earlier test out of this one: the save test expects to start in
        // the documents folder.
        FieldTest::SetUp();
        messages = new MessageHost(&window);
        NativeDialogs::reset();
    }
    void TearDown() override
    {
        // A failed step leaves its dialog open: close it, so that the next test starts clean.
        for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i) {
            // Dialogs can be stacked, such as the properties over the print dialog, so closing
            // goes on while one is on top. Five rounds at most, because a dialog that refuses to
            // close would otherwise hold the teardown forever.
            QApplication::activeModalWidget()->close();
            QApplication::processEvents();
        }
        NativeDialogs::reset();
        FieldTest::TearDown();
    }

    // Waits for the flow to end; false when it is still waiting (a wait that never resumes).
    template<typename T>
    static bool ended(const std::shared_ptr<Pending<T>> &pending)
    {
        // True says only that the flow finished. Whether it failed or what it returned is for the
        // caller to check in error and value.
        return test::waitUntil([&] { return pending->done; }, kDialogMs);
    }

    // The assertion returns from this helper alone, so a test goes on after a failed answer and
    // stops at its own ASSERT_TRUE(ended(...)) if the flow is still waiting.
    static void answer(QFileDialog *dialog, const QString &path) { ASSERT_TRUE(qt_dialogs::answer(dialog, path)) << path.toStdString(); }

    static void dismiss(QDialog *dialog, Dismissal how)
    {
        // As in answer(), a failed assertion leaves only this helper. The dialog then stays open
        // until TearDown closes it.
        switch (how) {
        case Dismissal::cancelButton: {
            QPushButton *cancel = qt_dialogs::button(dialog, QDialogButtonBox::RejectRole);
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        }
        case Dismissal::escape:
            // The key goes where a keyboard would send it, to the focused field, and passes up
            // through its parents to the dialog when the field does not use it. Without any focus
            // the dialog gets it directly.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
            break;
        case Dismissal::windowClosed:
            // QDialog turns the close of a visible dialog into a rejection, so the flow should see
            // the same end as with Cancel.
            dialog->close();
            break;
        }
    }

    // The window takes keys again: nothing modal is left over it.
    void expectUsable()
    {
        // Polled, not checked once: the flow can be done a moment before its dialog has left the
        // screen.
        EXPECT_TRUE(test::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, kDialogMs));
        // A new field is added to the window's layout, which must exist, and typed into. Reading
        // the text back shows that keys arrive, which the absence of a modal window alone would
        // not.
        auto *edit = new QLineEdit(&window);
        window.layout()->addWidget(edit);
        edit->show();
        window.activateWindow();
        edit->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(edit, u"ok"_s);
        EXPECT_EQ(edit->text(), u"ok"_s);
        // Deleting the field also takes it out of the layout, so tests that call this once per
        // round find the window as it was.
        delete edit;
    }

    // No message and an empty message read the same here, both as an empty string.
    QString message() const { return messages->currentText().value_or(QString()); }

    static QByteArray onePagePdf(const QString &text)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(200, 400, text);
        // Ending the painter writes the rest of the PDF into the buffer. Left to the destructors,
        // that would happen only after the return statement had been carried out, and the caller
        // could get a cut-off file.
        painter.end();
        return bytes;
    }

    static QByteArray read(const QString &path)
    {
        // A file that is missing or cannot be opened gives empty bytes, so a comparison with the
        // expected content fails instead of stopping the test.
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    MessageHost *messages = nullptr;
    // A new folder for each test, as gtest builds a new fixture each time. It is removed with its
    // content when the fixture goes.
    QTemporaryDir dir;
};

const FileTypeGroup kCsv{u"CSV"_s, {u"csv"_s}};

TEST_F(RealDialogs, SaveDialogOpensInTheDocumentsFolderAndTheExportIsWrittenWhereTyped)
{
    auto saved = std::make_shared<Pending<bool>>();
    auto exporting = collect(exportFile(&window, QByteArray("a,b\n"), u"sales.csv"_s, kCsv), saved);
    QFileDialog *dialog = shown<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The same fallback the flow is expected to make: on a machine without a documents folder the
    // dialog opens in the home folder. Both sides go through absolutePath() so that they compare
    // in one form.
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath());
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->text(), u"sales.csv"_s);
    saveShot(u"real-dialog-save"_s, dialog);
    // Arabic letters and a space in the name take it past Latin-1, which is why retype() sends the
    // keys itself.
    const QString path = dir.filePath(u"مبيعات الشهر.csv"_s);
    answer(dialog, path);
    ASSERT_TRUE(ended(saved)) << "the export never went on after the dialog";
    EXPECT_TRUE(saved->value.value_or(false));
    // Read from exactly the typed path, so a suffix added a second time or a changed name would
    // show as empty bytes.
    EXPECT_EQ(read(path), QByteArray("a,b\n"));
    EXPECT_TRUE(message().contains(path)) << message().toStdString();
    expectUsable();

    // The next file dialog opens where the last answer was.
    auto again = std::make_shared<Pending<std::optional<QString>>>();
    // Opening after saving shows that the last folder is shared between the two kinds of dialog.
    auto asking = collect(NativeDialogs::openFileName(&window, kCsv), again);
    dialog = shown<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    dismiss(dialog, Dismissal::escape);
    ASSERT_TRUE(ended(again));
}

TEST_F(RealDialogs, EveryWayOfDismissingEndsTheWaitAndWritesNothing)
{
    for (Dismissal how : {Dismissal::cancelButton, Dismissal::escape, Dismissal::windowClosed}) {
        SCOPED_TRACE(int(how));
        auto saved = std::make_shared<Pending<bool>>();
        auto exporting = collect(exportFile(&window, QByteArray("a,b\n"), u"sales.csv"_s, kCsv), saved);
        QFileDialog *dialog = shown<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        dismiss(dialog, how);
        ASSERT_TRUE(ended(saved)) << "the export never went on after the dialog";
        // The fallback is true so that a flow ending without a value fails here. The save test
        // falls back to false for the same reason.
        EXPECT_FALSE(saved->value.value_or(true));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // Dismissing is a choice and not an error, so the user is told nothing.
        EXPECT_EQ(message(), QString());
        expectUsable();
    }
}

TEST_F(RealDialogs, OpenDialogHandsTheChosenCsvToTheImport)
{
    const QString path = dir.filePath(u"invoices.csv"_s);
    {
        // The inner block closes the file before the import starts, so that all of its bytes are
        // on disk when they are read.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("internal_id,quantity\nINV-1,2\nINV-2,3\n");
    }
    auto picked = std::make_shared<Pending<std::optional<PickedCsv>>>();
    auto picking = collect(pickCsv(&window), picked);
    QFileDialog *dialog = shown<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    saveShot(u"real-dialog-open"_s, dialog);
    answer(dialog, path);
    ASSERT_TRUE(ended(picked)) << "the import never went on after the dialog";
    ASSERT_FALSE(picked->error);
    // Two layers: the outer value is there when the flow returned, the inner one when a file was
    // picked. Both must hold before the lines below reach through them.
    ASSERT_TRUE(picked->value && *picked->value);
    EXPECT_EQ((*picked->value)->name, u"invoices.csv"_s);
    // The file has three lines; the first is the header and is not counted, which leaves two rows.
    EXPECT_EQ((*picked->value)->table.rows.size(), 2);
    expectUsable();
}

TEST_F(RealDialogs, FolderDialogTakesTheFolderTheDocumentsAreSavedInto)
{
    const QString folder = dir.filePath(u"pdfs"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The two documents hold different texts, so contents swapped between the names would be
    // noticed below.
    const QList<FetchedPdf> files{{onePagePdf(u"one"_s), u"one.pdf"_s}, {onePagePdf(u"two"_s), u"two.pdf"_s}};
    PlatformPdfOutput output;
    auto kept = std::make_shared<Pending<int>>();
    auto keeping = collect(output.keep(files), kept);
    QFileDialog *dialog = shown<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    // In this mode answer() skips the move to the file's folder and types the whole path into the
    // name field.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    answer(dialog, folder);
    ASSERT_TRUE(ended(kept)) << "the save never went on after the dialog";
    ASSERT_FALSE(kept->error);
    // The result is the number of documents saved: two were handed over, so 2 comes back.
    EXPECT_EQ(kept->value, 2);
    EXPECT_EQ(read(folder + u"/one.pdf"_s), files.at(0).bytes);
    EXPECT_EQ(read(folder + u"/two.pdf"_s), files.at(1).bytes);
    expectUsable();
}

TEST_F(RealDialogs, PrintDialogPrintsToTheFileTypedAndCancelPrintsNothing)
{
    PlatformPdfOutput output;
    const QString target = dir.filePath(u"printed.pdf"_s);
    auto printed = std::make_shared<Pending<bool>>();
    // The wrapper gives collect() a bool to store once the job is over. It takes what it needs as
    // parameters because they live in the coroutine's frame, while captures would die with the
    // temporary lambda at the end of this statement. The output comes by reference and must
    // outlive the flow.
    auto printing = collect([](PlatformPdfOutput &o, QByteArray bytes) -> QCoro::Task<bool> {
        auto job = o.print(std::move(bytes), u"receipt"_s);
        co_await job;
        co_return true;
    }(output, onePagePdf(u"Receipt 7"_s)), printed);
    auto *dialog = shown<QPrintDialog>();
    ASSERT_NE(dialog, nullptr);
    saveShot(u"real-dialog-print"_s, dialog);
    ASSERT_TRUE(qt_dialogs::printToFile(dialog, target));
    ASSERT_TRUE(ended(printed)) << "the print never went on after the dialog";
    ASSERT_FALSE(printed->error);
    EXPECT_TRUE(read(target).startsWith("%PDF")) << "the printed file";
    expectUsable();

    // Cancelled: no file.
    const QString other = dir.filePath(u"not-printed.pdf"_s);
    auto cancelled = std::make_shared<Pending<bool>>();
    auto notPrinting = collect([](PlatformPdfOutput &o, QByteArray bytes) -> QCoro::Task<bool> {
        auto job = o.print(std::move(bytes), u"receipt"_s);
        co_await job;
        co_return true;
    }(output, onePagePdf(u"Receipt 8"_s)), cancelled);
    dialog = shown<QPrintDialog>();
    ASSERT_NE(dialog, nullptr);
    dismiss(dialog, Dismissal::cancelButton);
    ASSERT_TRUE(ended(cancelled));
    EXPECT_FALSE(QFileInfo::exists(other));
    expectUsable();
}

// Printed to a PDF file through the dialog as a person does, a receipt keeps its paper (the 80 mm
// roll as long as the receipt, or A4) and a document A4, unless the user picks another paper in
// the dialog's properties. Each page is one picture of the page at the printer's resolution,
// drawn at its own size, never scaled up.
TEST_F(RealDialogs, PrintingKeepsThePaperUnlessTheUserPicksAnother)
{
    struct Case
    {
        const char *name;
        QPageSize paper;
        std::function<QCoro::Task<>(QByteArray)> print;
        bool pickAnother = false;
    };
    // With an exact match the roll keeps its own measures. The default fuzzy match could replace
    // them with a standard size that is close enough.
    const QPageSize roll(QSizeF(80, 160), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    QWidget *parent = &window;
    const auto receipt = [parent](ReceiptPaper paper) {
        return [parent, paper](QByteArray pdf) { return ReceiptPrinting::print(parent, std::move(pdf), u"R1-000001.pdf"_s, paper); };
    };
    const auto document = [](QByteArray pdf) -> QCoro::Task<> {
        // Held in the coroutine's frame, the output lives until the awaited printing is over.
        PlatformPdfOutput output;
        auto printing = output.print(std::move(pdf), u"INV-7.pdf"_s);
        co_await printing;
    };
    const Case cases[] = {
        {"roll receipt", roll, receipt(ReceiptPaper::roll80)},
        {"A4 receipt", QPageSize(QPageSize::A4), receipt(ReceiptPaper::a4)},
        {"document", QPageSize(QPageSize::A4), document},
        {"roll receipt on another paper", roll, receipt(ReceiptPaper::roll80), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray pdf;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            writer.setPageSize(c.paper);
            // No margins, so drawing covers the whole sheet and the source page is exactly the
            // paper of the case.
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 300), u"Receipt 7"_s);
            painter.end();
        }
        const QString target = dir.filePath(QString::fromLatin1(c.name) + u".pdf"_s);
        auto printed = std::make_shared<Pending<bool>>();
        // The function is copied into the frame as well, so whatever the job still uses of it
        // stays alive until the job ends.
        auto printing = collect([](std::function<QCoro::Task<>(QByteArray)> print, QByteArray bytes) -> QCoro::Task<bool> {
            auto job = print(std::move(bytes));
            co_await job;
            co_return true;
        }(c.print, pdf), printed);
        auto *dialog = shown<QPrintDialog>();
        ASSERT_NE(dialog, nullptr);
        // Stays empty unless the timer below reaches the paper list, so it also tells later which
        // sheet size to expect.
        std::optional<QPageSize> picked;
        if (c.pickAnother) {
            // The properties dialog runs its own loop: it is answered from a timer.
            QTimer::singleShot(0, [&picked] {
                // Any modal QDialog matches here, including the print dialog itself. This works
                // because the timer fires inside the loop of the properties dialog, which is on
                // top by then.
                auto *properties = qobject_cast<QDialog *>(shown<QDialog>());
                auto *sizes = properties ? properties->findChild<QComboBox *>(u"pageSizeCombo"_s) : nullptr;
                if (!sizes) {
                    ADD_FAILURE() << "no page sizes in the print dialog's properties";
                    // Without this the properties dialog would keep its loop running and the click
                    // that opened it would never return.
                    if (properties)
                        properties->reject();
                    return;
                }
                sizes->setFocus();
                // One key down moves the list to the next paper, whatever that is. The size is
                // read back from the entry and not assumed.
                QTest::keyClick(sizes, Qt::Key_Down);
                picked = sizes->currentData().value<QPageSize>();
                QTest::mouseClick(qt_dialogs::button(properties, QDialogButtonBox::AcceptRole), Qt::LeftButton);
            });
            QPushButton *properties = dialog->findChild<QPushButton *>(u"properties"_s);
            ASSERT_NE(properties, nullptr);
            // Returns only when the properties dialog has closed, so picked is already set on the
            // next line.
            QTest::mouseClick(properties, Qt::LeftButton);
            ASSERT_TRUE(picked && picked->isValid());
        }
        ASSERT_TRUE(qt_dialogs::printToFile(dialog, target));
        ASSERT_TRUE(ended(printed)) << "the print never went on after the dialog";
        ASSERT_FALSE(printed->error);

        const PdfFile source(pdf);
        const PdfFile file(read(target));
        const auto pointsOf = [](const PdfFile &f) {
            // The field reads like "595 x 842 pts": split at the spaces, the width is part 0, the
            // "x" part 1 and the height part 2. A missing part counts as 0.
            const QStringList size = f.infoField(u"Page size"_s).split(u' ', Qt::SkipEmptyParts);
            return QSizeF(size.value(0).toDouble(), size.value(2).toDouble());
        };
        const QSizeF page = pointsOf(source);
        // The paper expected in the printed file: the one picked in the properties, otherwise that
        // of the source page.
        const QSizeF sheet = picked ? picked->size(QPageSize::Point) : page;
        EXPECT_NEAR(pointsOf(file).width(), sheet.width(), 0.5) << file.info().toStdString();
        EXPECT_NEAR(pointsOf(file).height(), sheet.height(), 0.5) << file.info().toStdString();
        // The page at 600 dpi, smaller only where the sheet is.
        const qreal scale = std::min({1.0, sheet.width() / page.width(), sheet.height() / page.height()});
        // "page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio"
        int rows = 0;
        // The first two lines of the list are the column titles and a rule, so they are skipped.
        for (const QString &line : runTool(u"pdfimages"_s, {u"-list"_s, file.path()}).split(u'\n').mid(2)) {
            const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
            // Counted from 0, type is column 2, width 3, height 4 and x-ppi 12, as object and ID
            // take a column each. Shorter lines, such as the empty last one, and entries that are
            // not plain images are passed over.
            if (f.size() < 14 || f.at(2) != u"image")
                continue;
            // Points become pixels at 72 points to the inch: a page 227 points wide at scale 1
            // gives 227 / 72 * 600, about 1892 pixels. On a sheet 595 points wide the ratio is
            // about 2.6, which the cap at 1.0 holds back, so the picture stays 1892 wide.
            EXPECT_NEAR(f.at(3).toInt(), page.width() * scale / 72 * 600, 2) << line.toStdString();
            EXPECT_NEAR(f.at(12).toDouble(), 600, 2) << line.toStdString();
            // Heights are added up, so a page stored as several strips counts the same as one
            // stored whole.
            rows += f.at(4).toInt();
        }
        // This also catches a file without any image: rows is then still 0 and far from the page's
        // height.
        EXPECT_NEAR(rows, page.height() * scale / 72 * 600, 2);
        expectUsable();
    }
}

TEST_F(RealDialogs, MessageBoxAnswersTheButtonPressedAndNoneWhenEscaped)
{
    struct Case
    {
        const char *name;
        std::function<void(QMessageBox *)> act;
        QMessageBox::StandardButton expected;
    };
    for (const Case &c : {
             Case{"yes", [](QMessageBox *box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); },
                  QMessageBox::Yes},
             Case{"no", [](QMessageBox *box) { QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton); },
                  QMessageBox::No},
             Case{"escape", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, QMessageBox::No},
         }) {
        SCOPED_TRACE(c.name);
        auto answered = std::make_shared<Pending<QMessageBox::StandardButton>>();
        auto asking = collect(NativeDialogs::messageBox(&window, QMessageBox::Question, u"Replace"_s,
                                                        u"<b>Replace</b> the file?"_s, QMessageBox::Yes | QMessageBox::No),
                              answered);
        auto *box = shown<QMessageBox>();
        ASSERT_NE(box, nullptr);
        // The tags in the question must appear as written and not turn the word bold.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        c.act(box);
        ASSERT_TRUE(ended(answered)) << "the question never went on after the box";
        // Escape gives No because it is the only button with the No role, which Qt then takes as
        // the box's escape button.
        EXPECT_EQ(answered->value, c.expected);
        expectUsable();
    }
}

TEST_F(RealDialogs, AWaitEndsWhenTheDialogGoesWithItsParentOrDeletesItselfOnClose)
{
    // The parent closed under an open dialog: the wait ends empty, nothing reads the dialog.
    auto *parent = new QWidget(&window);
    auto gone = std::make_shared<Pending<std::optional<QString>>>();
    auto asking = collect(NativeDialogs::openFileName(parent, kCsv), gone);
    ASSERT_NE(shown<QFileDialog>(), nullptr);
    // Takes the open dialog with it while the flow still waits on it. The pointer from shown() was
    // not kept, as it would dangle from here on.
    delete parent;
    ASSERT_TRUE(ended(gone));
    // The flow has to return, and what it returns has to be empty, the same as for a cancelled
    // dialog.
    ASSERT_TRUE(gone->value.has_value());
    EXPECT_FALSE(gone->value->has_value());
    expectUsable();

    // A dialog made to delete itself on close is kept until its answer is read, then goes.
    for (int code : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        // The guarded pointer turns null when the dialog is deleted, which makes the check at the
        // end of the round possible.
        QPointer<QDialog> dialog = new QDialog(&window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto result = std::make_shared<Pending<int>>();
        // The reader gives -1 if the dialog is still on the screen. That is neither Accepted (1)
        // nor Rejected (0), so a matching code shows that the dialog was already hidden, and still
        // alive, when it was read.
        auto waiting = collect(awaitDialog(dialog.data(), [](QDialog &d, int r) { return d.isVisible() ? -1 : r; }), result);
        ASSERT_TRUE(test::waitUntil([&] { return dialog->isVisible(); }, kDialogMs));
        dialog->done(code);
        ASSERT_TRUE(ended(result)) << code;
        EXPECT_EQ(result->value, code);
        // Checked without a further wait: the dialog must already be gone when the result is in.
        EXPECT_TRUE(dialog.isNull()) << "gone once read";
    }
}

TEST_F(RealDialogs, QtsOwnDialogTextsFollowTheLanguage)
{
    const QString lookIn = u"Look in:"_s;
    applyLanguage(AppLanguage::ar);
    auto asked = std::make_shared<Pending<std::optional<QString>>>();
    auto asking = collect(NativeDialogs::openFileName(&window, kCsv), asked);
    QFileDialog *dialog = shown<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    auto *label = dialog->findChild<QLabel *>(u"lookInLabel"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_NE(label->text(), lookIn) << "Qt's Arabic translations (qt6-translations-l10n) are not loaded";
    // An empty label would also differ from the English text, so a letter of the translation is
    // looked for too.
    EXPECT_TRUE(label->text().contains(QChar(0x0627)) || label->text().contains(QChar(0x0644))) << label->text().toStdString();
    saveShot(u"real-dialog-open-arabic"_s, dialog);
    // A live switch reaches the dialog that is open.
    applyLanguage(AppLanguage::en);
    // The pointer to the label stays in use across the switches: the open dialog has to change its
    // texts in place, and that may take a few turns of the event loop.
    EXPECT_TRUE(test::waitUntil([&] { return label->text() == lookIn; }, kDialogMs)) << label->text().toStdString();
    applyLanguage(AppLanguage::ar);
    EXPECT_TRUE(test::waitUntil([&] { return label->text() != lookIn; }, kDialogMs));
    dismiss(dialog, Dismissal::escape);
    ASSERT_TRUE(ended(asked));
}

} // namespace
} // namespace ravlo::test
