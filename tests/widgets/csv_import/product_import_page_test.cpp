/*
 * Tests the product import page over the real CSV reader: which code a product without one gets,
 * by a policy for the file or by a choice for one product, and what the page answers when it
 * closes. A change of choice starts a new read, and the cards show the new codes once it is done,
 * so tests call settled() before they look at them. The page is opened as a task whose answer
 * lands in `result`. That answer is empty when the page is left and holds the import when it is
 * confirmed. A flag shared with the reader can hold a read back, to act on the page in between.
 */
#include "preview_fixture.h"

#include "domain/transfer/product_transfer.h"
#include "presentation/features/csv_import/view/product_import_page.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/segmented_choice.h"
#include "support/run_task.h"
#include "../pending_task.h"
#include "support/time_scale.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kProductsHeader = u"item_code,internal_code,name,name_ar,category,price\n"_s;

// The page over a small file read by the real reader; the approved code EG-100200300-TEA.
class ProductImportPageTest : public TransferWindowTest
{
protected:
    // The assertion at the end leaves only this method, not the test that called it. Opening again
    // replaces the running task, so an earlier page has to be finished first.
    void open(const QString &rows, std::optional<QString> rin)
    {
        // Shared because the read function keeps it and runs long after this method has returned.
        auto start = std::make_shared<ProductImportStart>(shippedCodeTables());
        start->approvedCodes = QStringList{u"EG-100200300-TEA"_s};
        start->ownRin = rin;
        const CsvTable table = Csv::parse(QString(kProductsHeader + rows));
        // The closure gets its own share of the flag, so a worker that outlives the fixture still
        // reads valid memory.
        auto held = hold;
        // Called anew for each set of choices, always over the same parsed table. While the flag
        // is set it doesn't return, so a test that sets the flag has to clear it again.
        ProductReadFunction read = [start, table, held](const ProductCodeChoices &choices) {
            // A test holds the worker to answer the page while a read is under way.
            while (held->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return start->read(table, choices);
        };
        // The same code as in approvedCodes above: one list is for the reader, the other is what
        // the page offers for picking.
        const QList<CodeEntry> options{CodeEntry(u"EG-100200300-TEA"_s, u"Approved widget"_s)};
        // A fresh result for each page, so that the answer of an earlier one can't pass for this
        // one's.
        result = std::make_shared<Pending<std::optional<ProductCsvImport>>>();
        running.emplace(collect(showProductImport(&window, u"products.csv"_s,
                                                  [](const AppLocalizations &) { return u"Saved on this device."_s; },
                                                  read, rin, {}, options),
                                result));
        ASSERT_TRUE(test::waitUntil([this] { return page() && body(); }, 10000));
    }
    // Null while no page is open. The helpers that follow don't check for it and are for use after
    // open().
    ProductImportPage *body() const { return page() ? page()->findChild<ProductImportPage *>() : nullptr; }
    CodesPanel *panel() const { return body()->panel(); }
    bool settled() { return test::waitUntil([this] { return !body()->reading(); }, 10000); }
    QString buttonText(int index) const { return body()->preview()->cards()->entry(index).trailing->text; }
    QString mark(int index) const { return body()->preview()->cards()->entry(index).trailing->mark; }
    // Clicks the segment whose index equals the value of the enum, so segments and enum have to
    // keep the same order. It then waits for the read that the click starts.
    void policy(MissingCodes missing)
    {
        SegmentedChoice *choice = panel()->policy();
        for (int i = 0; i < choice->count(); ++i)
            if (choice->segmentButton(i) && i == int(missing))
                QTest::mouseClick(choice->segmentButton(i), Qt::LeftButton);
        ASSERT_TRUE(settled());
    }

    static FormModal *findModal()
    {
        // Goes through all widgets and not just the top-level ones, because the form can sit
        // inside a dialog window.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *modal = qobject_cast<FormModal *>(w); modal && modal->objectName() == u"codeDialog"_s && modal->isVisible())
                return modal;
        return nullptr;
    }

    // Shared with the read function, which polls it from the worker; it is atomic because two
    // threads use it.
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    // Two levels of absence: the outer value is missing until the task delivers, and the inner one
    // is missing when the page was left without importing.
    std::shared_ptr<Pending<std::optional<ProductCsvImport>>> result;
    // Declared last and so destroyed first, before the result it writes to.
    std::optional<QCoro::Task<>> running;
};

TEST_F(ProductImportPageTest, ThePolicyStartsByTheRinAndMakesOwnCodesOnlyWithOne)
{
    look(false);
    struct Case
    {
        const char *name;
        std::optional<QString> rin;
        MissingCodes start;
        bool makeEnabled;
        QString explanation;
    };
    // The two cases differ only in the RIN. With one, missing codes are made from it, the first
    // being EG-100200300-1001; without one, that choice is disabled and products stay without a
    // code.
    for (const Case &c : {
             Case{"with a RIN", u"100200300"_s, MissingCodes::make, true,
                  u"Each gets an EGS code of its own: EG-100200300-1001 and on, or EG-…-<its internal code> when the file "
                  "gives one. Request them from ETA before selling them."_s},
             Case{"without one", std::nullopt, MissingCodes::none, false,
                  u"They're imported without an item code: give each its code later, in Products & categories. Until "
                  "then the till asks for one when it's sold."_s},
         }) {
        SCOPED_TRACE(c.name);
        open(u",,Tea,شاي,Drinks,10\n,,Coffee,قهوة,Drinks,12\n"_s, c.rin);
        EXPECT_EQ(body()->choices().missing, c.start);
        EXPECT_EQ(panel()->missingText(), u"2 products have no item code in the file. They get:"_s);
        EXPECT_EQ(panel()->policy()->segmentButton(0)->isEnabled(), c.makeEnabled);
        EXPECT_EQ(panel()->explanation(), c.explanation);
        if (c.rin)
            EXPECT_EQ(buttonText(0), u"EG-100200300-1001"_s);
        else
            EXPECT_EQ(buttonText(0), u"No item code"_s);
        page()->requestBack();
        // The page has to be finished before the next case opens another.
        ASSERT_TRUE(test::waitUntil([this] { return result->done; }));
        // The outer value shows that the page answered, the inner one that the answer was not to
        // import.
        ASSERT_TRUE(result->value.has_value());
        EXPECT_FALSE(result->value->has_value());
    }
}

TEST_F(ProductImportPageTest, OneSharedCodeIsRequiredAndAnApprovedOneReachesEveryButton)
{
    look(false);
    // Two rows without a code and one with EG-100200300-5, to show that a shared code fills gaps
    // and doesn't replace what the file gives.
    open(u",,Tea,شاي,Drinks,10\n,,Coffee,قهوة,Drinks,12\nEG-100200300-5,,Cake,كعك,Food,20\n"_s, u"100200300"_s);
    policy(MissingCodes::shared);
    EXPECT_TRUE(panel()->sharedField()->isVisibleTo(panel()));
    // Choosing the policy without a code yet is an error on the field, and until one is entered
    // the products count as having none.
    EXPECT_TRUE(panel()->sharedField()->shell()->lineIsError());
    EXPECT_EQ(buttonText(0), u"No item code"_s);
    const QStringList warnings = body()->preview()->cards()->problemLines(0);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const QString &l) { return l.contains(u"No item code"_s); }))
        << warnings.join(u'|').toStdString();

    QLineEdit *edit = panel()->sharedField()->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, u"EG-100200300-TEA"_s);
    ASSERT_TRUE(settled());
    EXPECT_EQ(body()->choices().shared, u"EG-100200300-TEA"_s);
    EXPECT_EQ(buttonText(0), u"EG-100200300-TEA"_s);
    EXPECT_EQ(buttonText(1), u"EG-100200300-TEA"_s);
    // The code from the file stands.
    EXPECT_EQ(buttonText(2), u"EG-100200300-5"_s);
    page()->requestBack();
}

TEST_F(ProductImportPageTest, ASingleProductTakesNoCodeAndTheUndoRestoresThePolicysCode)
{
    look(false);
    open(u",,Tea,شاي,Drinks,10\n,,Coffee,قهوة,Drinks,12\n"_s, u"100200300"_s);
    PreviewCardList *cards = body()->preview()->cards();
    // The button of a card is painted by the list and isn't a widget of its own, so the click goes
    // to the viewport at the centre of its rectangle.
    QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->trailingRect(1).center());
    ASSERT_TRUE(test::waitUntil([&] { return findModal() != nullptr; }, 20000));
    FormModal *modal = findModal();
    ASSERT_NE(modal, nullptr);
    // The undo is offered only for a product whose code was changed, which none is yet.
    EXPECT_EQ(modal->findChild<QPushButton *>(u"undoChange"_s), nullptr);
    QTest::mouseClick(modal->findChild<QPushButton *>(u"noCode"_s), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return body()->choices().overrides.contains(3); }, 20000));
    ASSERT_TRUE(settled());
    EXPECT_EQ(buttonText(1), u"No item code"_s);
    EXPECT_EQ(mark(1), u"Changed"_s);
    // The other product keeps the code it got from the policy.
    EXPECT_EQ(buttonText(0), u"EG-100200300-1001"_s);

    // Undo through the keyboard: the card is current, Enter opens the dialog.
    cards->setFocus();
    cards->setCurrent(1);
    QTest::keyClick(cards, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return findModal() != nullptr; }, 20000));
    modal = findModal();
    QPushButton *undo = modal->findChild<QPushButton *>(u"undoChange"_s);
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    // Undo removes the entry instead of storing another code, so the product follows the policy
    // again.
    ASSERT_TRUE(test::waitUntil([&] { return body()->choices().overrides.isEmpty(); }, 20000));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(buttonText(1).startsWith(u"EG-100200300-"_s));
    EXPECT_TRUE(mark(1).isEmpty());
    page()->requestBack();
}

TEST_F(ProductImportPageTest, NothingReadyOffersNoConfirmAndConfirmingAtOnceGivesTheLatestChoice)
{
    look(false);
    // No name and a price that isn't a number: the only row can't be imported, so there is nothing
    // to confirm.
    open(u",,,,Drinks,abc\n"_s, u"100200300"_s);
    EXPECT_FALSE(body()->preview()->confirmButton()->isVisibleTo(page()));
    page()->requestBack();
    ASSERT_TRUE(test::waitUntil([this] { return result->done; }));

    open(u",,Tea,شاي,Drinks,10\n"_s, u"100200300"_s);
    ProductCodeChoices none = body()->choices();
    none.missing = MissingCodes::none;
    // The flag is set before the choice is made; otherwise the new read could be over before the
    // checks below see it under way.
    hold->store(true);
    body()->choose(none);
    // Confirmed before the read for "No code" came back: the page waits for it, under its bar.
    EXPECT_TRUE(body()->reading());
    EXPECT_TRUE(body()->preview()->busy());
    QTest::mouseClick(body()->preview()->confirmButton(), Qt::LeftButton);
    // Gives the page time to answer too early, so that the check after it means something.
    QTest::qWait(50);
    EXPECT_FALSE(result->done);
    hold->store(false);
    ASSERT_TRUE(test::waitUntil([this] { return result->done; }, 10000));
    ASSERT_TRUE(result->value && *result->value);
    ASSERT_EQ((*result->value)->products.size(), 1);
    // The card showed a made code when the button was clicked. An empty code here proves that the
    // answer came from the later read.
    EXPECT_TRUE((*result->value)->products.first().product.itemCode.isEmpty());
}

TEST_F(ProductImportPageTest, Screenshots)
{
    // One picture set with made codes and one without a RIN, where that policy isn't available.
    for (const auto &[name, rin] : {std::pair{u"product-import-new-codes"_s, std::optional<QString>(u"100200300"_s)},
                                    std::pair{u"product-import-no-rin"_s, std::optional<QString>()}}) {
        saveScreenshots(name, QSize(1100, 760), [rin] {
            auto host = std::make_unique<QWidget>();
            host->resize(1100, 760);
            auto start = std::make_shared<ProductImportStart>(shippedCodeTables());
            start->ownRin = rin;
            const CsvTable table = Csv::parse(QString(kProductsHeader + u",,Tea,شاي,Drinks,10\n,2001,Coffee,قهوة,Drinks,1250.5\nEG-100200300-5,,Cake,كعك,Food,20\n"_s));
            // Here the read function has no flag to wait for, so it can also be called directly
            // for the first content of the page.
            ProductReadFunction read = [start, table](const ProductCodeChoices &c) { return start->read(table, c); };
            auto *body = new ProductImportPage(u"products.csv"_s,
                                               [](const AppLocalizations &l) {
                                                   return l.isEnglish() ? u"Products already here are updated: blank cells keep what they have. Saved on this device."_s
                                                                        : u"المنتجات الموجودة تُحدَّث: الخانات الفارغة تُبقي قيمها. تُحفظ على هذا الجهاز."_s;
                                               },
                                               read, read(ProductImportPage::initialChoices(rin)), rin, {}, {});
            // The page is put together by hand, without the import flow, because a picture needs
            // no answer. The title and the confirm button come from the preview, as its content
            // decides both.
            auto *page = new FullWindowPage(host.get(), body);
            page->setTitle(body->preview()->content().title);
            page->setActions({body->preview()->confirmButton()});
            body->preview()->updateButtons();
            page->open();
            return host;
        });
    }
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

// The window holding a visible widget of the type, once one is shown.
template<typename W>
QWidget *shownWindowOf()
{
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<W *>(w) && w->isVisible())
            return w->window();
    return nullptr;
}

TEST_F(ProductImportPageTest, SharedPolicyAndCodeDialogScreenshots)
{
    // The pictures are written only when the variable names a folder; otherwise the test counts as
    // skipped.
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS is not set";
    for (bool arabic : {true, false})
        for (bool dark : {false, true}) {
            const Look look{arabic, dark};
            // The look is applied before the page opens, so that its texts are built in the right
            // language.
            applyLook(look, &window);
            open(u",,Tea,شاي,Drinks,10\n,,Coffee,قهوة,Drinks,12\n"_s, u"100200300"_s);
            policy(MissingCodes::shared);
            window.grab().save(QDir(folder).filePath(u"product-import-one-code-"_s + look.suffix() + u".png"_s));
            policy(MissingCodes::none);
            window.grab().save(QDir(folder).filePath(u"product-import-no-code-"_s + look.suffix() + u".png"_s));
            // A product given its own code, then its dialog opened again: with the undo.
            ProductCodeChoices changed = body()->choices();
            changed.overrides.insert(2, u"EG-100200300-TEA"_s);
            body()->choose(changed);
            ASSERT_TRUE(settled());
            PreviewCardList *cards = body()->preview()->cards();
            QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cards->trailingRect(0).center());
            ASSERT_TRUE(test::waitUntil([this] { return findModal() != nullptr; }, 20000));
            // Lets pending layout and paint events run, so the grab shows the finished dialog.
            QApplication::processEvents();
            findModal()->window()->grab().save(QDir(folder).filePath(u"product-code-dialog-"_s + look.suffix() + u".png"_s));
            findModal()->requestClose();
            QTest::qWait(20);
            page()->requestBack();
            // The next look opens a new page, which needs this one to have answered.
            ASSERT_TRUE(test::waitUntil([this] { return result->done; }, 20000));
        }
    // Leaves the window in the light English look after the last combination.
    applyLook(Look{false, false}, &window);
}

} // namespace
} // namespace ravlo::test
