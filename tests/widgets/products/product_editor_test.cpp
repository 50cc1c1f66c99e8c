/*
 * Drives the product form through clicks, key presses and emitted signals, then checks the working
 * copy it holds, the texts it shows and what reaches the database. Tests of closing, focus or
 * saving open the form in its modal over the fixture's window, and the pending task kept in
 * `closed` tells when that modal has ended. Tests of derived texts build an editor directly on the
 * stack, one for each case. Work is asynchronous, so the steps go in order: act, settle or wait,
 * then compare. The variant tests reuse the same fixture for the cards inside the form.
 */
#include "catalogue_fixture.h"
#include "widgets/field_texts.h"

#include "presentation/features/products/view/category_picker.h"
#include "presentation/features/products/view/product_editor.h"
#include "presentation/features/products/view/storage_notices.h"
#include "presentation/features/products/view/variants_editor.h"
#include "presentation/widgets/button_spinner.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/synced_text_field.h"
#include "presentation/widgets/taxes_editor.h"
#include "support/time_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

// Gives the shell's line only while it is marked as an error. A hint, or a field without a shell,
// gives an empty string, so comparing with QString() means "no error" and not "no line".
QString errorOf(QWidget *field)
{
    auto *shell = field->findChild<FieldShell *>();
    return shell && shell->lineIsError() ? shell->lineText() : QString();
}
// Gives the shell's line whether it is a hint or an error; a field without a shell reads as empty.
QString lineOf(QWidget *field)
{
    auto *shell = field->findChild<FieldShell *>();
    return shell ? shell->lineText() : QString();
}

// Adds opening, typing and issuer helpers to the catalogue fixture. It follows one open editor at
// a time: each open() replaces `closed`, so an earlier modal has to be finished before the next
// one is opened.
class ProductEditorTest : public CatalogueTest
{
protected:
    // Opens the editor in its modal over the window; the editor shown.
    ProductEditor *open(std::optional<Product> product = std::nullopt, std::optional<QString> categoryId = std::nullopt)
    {
        // The task is started and not awaited: it stays pending while the modal is open, and the
        // test has to go on working with the form meanwhile.
        closed = start(showProductEditor(&window, *services, std::move(product), std::move(categoryId)));
        // The search goes by type and gives the first match, so an old editor still alive under
        // the window could be returned in place of the new one.
        ProductEditor *editor = window.findChild<ProductEditor *>();
        // EXPECT and not ASSERT: googletest's ASSERT macros return without a value, which a method
        // returning a pointer does not allow.
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    void type(QWidget *field, const QString &text)
    {
        QLineEdit *edit = field->findChild<QLineEdit *>();
        edit->setFocus();
        // Typed key by key, Arabic letters too (QTest's key clicks know only Latin ones).
        for (const QChar ch : text) {
            // The key code is 0 because the line edit inserts the event's text. sendEvent delivers
            // straight to this edit and returns once it is handled, so the letters arrive in
            // order.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
        settle();
    }
    void saveIssuerRin(const QString &rin)
    {
        IssuerProfile profile;
        profile.rin = rin;
        profile.name = u"Seller"_s;
        // The profile is saved only after the stored one has loaded, and the method ends by
        // waiting until ownRinProvider gives the new number, because the steps after it depend on
        // that value.
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->settings.issuerProfileProvider).isLoading(); }, 20000));
        runTask(c().read(services->settings.issuerProfileProvider.holder())->save(profile));
        EXPECT_TRUE(test::waitUntil([&] { return c().read(services->data.ownRinProvider) == rin; }, 20000));
    }

    // The task of the latest open(); null until open() has run. Its `done` stays false while the
    // modal is up, which is how the tests tell a refused save from a finished one.
    std::shared_ptr<Pending<std::monostate>> closed;
};

TEST_F(ProductEditorTest, NewProductStartsFromTheSettingsAndTheFilteredCategory)
{
    AppSettings settings = c().read(services->settings.appSettingsProvider).value.value_or(AppSettings());
    // The settings may not be loaded at the first read. The copy that gets changed is taken after
    // this wait, so the fields not set here keep their loaded values when the whole object is
    // saved.
    ASSERT_TRUE(test::waitUntil([&] { return c().read(services->settings.appSettingsProvider).value.has_value(); }, 20000));
    settings = *c().read(services->settings.appSettingsProvider).value;
    settings.defaultUnitType = u"KGM"_s;
    settings.defaultTaxRate = Decimal::fromString("5");
    runTask(c().read(services->settings.appSettingsProvider.holder())->save(settings));
    store(category(u"cat"_s, u"Drinks"_s));

    ProductEditor *editor = open(std::nullopt, u"cat"_s);
    const Product &p = editor->product();
    EXPECT_EQ(p.unitType, u"KGM"_s);
    // The default rate becomes one ready tax row: "5" in the settings gives a list of one entry
    // with rate 5.
    ASSERT_EQ(p.taxes.size(), 1);
    EXPECT_EQ(p.taxes[0].rate, Decimal::fromString("5"));
    EXPECT_EQ(p.categoryId, u"cat"_s);
    EXPECT_TRUE(p.onTill);
    EXPECT_FALSE(p.unitPrice.has_value());
    EXPECT_EQ(editor->modal()->titleLabel()->text(), u"New product"_s);
    EXPECT_EQ(editor->modal()->primaryButton()->text(), u"Add product"_s);
    // A new product has no delete button and the accessor gives null, so code that uses
    // deleteButton() must first have an existing product open.
    EXPECT_EQ(editor->deleteButton(), nullptr);
    EXPECT_TRUE(editor->nameField()->lineEdit()->hasFocus());
}

TEST_F(ProductEditorTest, SavingShowsRequiredUntilANameIsTypedAndWritesNothingMeanwhile)
{
    ProductEditor *editor = open();
    QTest::mouseClick(editor->modal()->primaryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(errorOf(editor->nameField()), u"Required"_s);
    EXPECT_TRUE(runTask(catalog()->products()).isEmpty());
    EXPECT_FALSE(closed->done);

    // Either name is enough: the text goes into the Arabic field, yet the error on the other name
    // field disappears.
    type(editor->arabicField(), u"شاي"_s);
    EXPECT_EQ(errorOf(editor->nameField()), QString());

    // A tax added and left without a type blocks the save on that row.
    QTest::mouseClick(editor->taxesEditor()->addButton(), Qt::LeftButton);
    settle();
    QTest::mouseClick(editor->modal()->primaryButton(), Qt::LeftButton);
    settle();
    // Problems are keyed by a path holding the row's place in the list, so this checks that the
    // added row is the one reported and not just some tax.
    EXPECT_TRUE(editor->problems().contains(u"taxes.1.taxType"_s));
    EXPECT_TRUE(runTask(catalog()->products()).isEmpty());
}

TEST_F(ProductEditorTest, SaveStoresTheWorkingCopyAndCloses)
{
    // The id is copied out before anything else, because the row is looked up by it after the
    // editor has closed.
    const QString id = open()->product().id;
    ProductEditor *editor = window.findChild<ProductEditor *>();
    type(editor->nameField(), u"Tea"_s);
    type(editor->priceField(), u"12.5"_s);
    QTest::mouseClick(editor->modal()->primaryButton(), Qt::LeftButton);
    // The click only starts the save. The row is read after the modal's task has ended, since an
    // earlier read could come before the write.
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }, 3000));
    const auto saved = stored(id);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->nameEn, u"Tea"_s);
    EXPECT_EQ(saved->unitPrice, Decimal::fromString("12.5"));
}

TEST_F(ProductEditorTest, AFailingSaveShowsTheSnackBarAndKeepsTheEditor)
{
    // The trigger makes SQLite abort each insert into products, so the failure comes out of the
    // real write and not from a replaced store. It has to exist before the save is clicked.
    runTask(database->execute(u"CREATE TRIGGER refuse BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'full'); END"_s));
    ProductEditor *editor = open();
    type(editor->nameField(), u"Tea"_s);
    QTest::mouseClick(editor->modal()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return message().has_value(); }, 3000));
    EXPECT_FALSE(closed->done);
    // The typed name is still in the working copy and the button is enabled again, so the user can
    // try once more without typing anything twice.
    EXPECT_EQ(editor->product().nameEn, u"Tea"_s);
    EXPECT_TRUE(editor->modal()->primaryButton()->isEnabled());
}

TEST_F(ProductEditorTest, PriceLineAddsTheTaxes)
{
    struct Case
    {
        const char *name;
        std::optional<Decimal> price;
        QList<TaxDraft> taxes;
        QString line;
    };
    // A rate is added as a percentage, 100 + 14% = 114.00, and a fixed amount as it is, 100 + 5 =
    // 105.00. Without a price there is nothing to add to, so the tax is left out and the line
    // tells what an empty price means.
    const QList<Case> cases{
        {"rate 14", Decimal(100), {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}}, u"114.00 with tax"_s},
        {"fixed 5", Decimal(100), {TaxDraft{u"T3"_s, u"TBL01"_s, std::nullopt, Decimal(5)}}, u"105.00 with tax"_s},
        {"no price", std::nullopt, {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}}, u"Empty: asked for at the till"_s},
    };
    for (const Case &c : cases) {
        Product p = product(u"p"_s, u"Tea"_s);
        p.unitPrice = c.price;
        p.taxes = c.taxes;
        ProductEditor editor(*services, p, std::nullopt);
        // Checked twice on purpose: once as the editor computes the line and once as the price
        // field shows it, so a text that never reaches the field fails too.
        EXPECT_EQ(editor.priceLine(), c.line) << c.name;
        EXPECT_EQ(lineOf(editor.priceField()), c.line) << c.name;
    }
}

TEST_F(ProductEditorTest, TypedItemCodeSetsTheTypeAndTheInternalCode)
{
    struct Case
    {
        const char *name;
        QString code;
        ItemType before;
        ItemType after;
        QString internal;
    };
    // An own code gives the type egs and its last part as internal code: EG-123456789-SKU7 gives
    // SKU7. Thirteen digits give gs1 and the whole code. ABC fits neither shape, so the type stays
    // as it was and the whole text becomes the internal code.
    const QList<Case> cases{
        {"own code", u"EG-123456789-SKU7"_s, ItemType::gs1, ItemType::egs, u"SKU7"_s},
        {"13 digits", u"6221234567890"_s, ItemType::egs, ItemType::gs1, u"6221234567890"_s},
        {"neither", u"ABC"_s, ItemType::gs1, ItemType::gs1, u"ABC"_s},
    };
    for (const Case &c : cases) {
        Product p = product(u"p"_s, u"Tea"_s);
        p.itemType = c.before;
        ProductEditor editor(*services, p, std::nullopt);
        // Emitted by hand, so the whole code arrives in one step, with no typing and no change of
        // focus.
        Q_EMIT editor.itemCodeField()->changed(c.code);
        EXPECT_EQ(editor.product().itemType, c.after) << c.name;
        EXPECT_EQ(editor.product().internalCode, c.internal) << c.name;
        EXPECT_TRUE(editor.headerChip().startsWith(c.code)) << c.name;
    }
}

// Typing a code into the picker changes the code and nothing else, however many letters: the
// internal code the code fills in comes once the code is left, from the whole code.
TEST_F(ProductEditorTest, TypingIntoTheItemCodeLeavesEveryOtherFieldAsItWas)
{
    ProductEditor *editor = open();
    settle(); // the name field takes the focus first
    const Product before = editor->product();
    const QStringList shown = otherFieldTexts(editor, editor->itemCodeField()->lineEdit());
    type(editor->itemCodeField(), u"QZ"_s);
    EXPECT_EQ(editor->itemCodeField()->text(), u"QZ"_s);
    // The expected product differs from the snapshot in itemCode alone. Comparing whole products
    // catches any other field that moves along, not just the internal code.
    Product expected = before;
    expected.itemCode = u"QZ"_s;
    EXPECT_EQ(editor->product(), expected);
    EXPECT_EQ(otherFieldTexts(editor, editor->itemCodeField()->lineEdit()), shown);

    // Moving the focus to the name is what leaves the code field. QZ has no own-code shape, so the
    // internal code becomes the whole text.
    editor->nameField()->lineEdit()->setFocus();
    settle();
    EXPECT_EQ(editor->product().internalCode, u"QZ"_s);
    EXPECT_EQ(editor->internalField()->text(), u"QZ"_s);
}

TEST_F(ProductEditorTest, NewCodeIsOfferedOnlyWithCompleteCredentials)
{
    ProductEditor *editor = open();
    // isVisibleTo asks whether the button would show if the editor did, so the result does not
    // depend on the window being on screen.
    EXPECT_FALSE(editor->newCodeButton()->isVisibleTo(editor));
    // The fixture's connect(), not the one of QObject. The editor is already open, so the button
    // has to appear while the form is in use.
    connect();
    settle();
    EXPECT_TRUE(editor->newCodeButton()->isVisibleTo(editor));
}

TEST_F(ProductEditorTest, RequestedCodeProposesTheNextNumberAndShowsWaitingAtOnce)
{
    // The highest number counts even though its code is only submitted: 0042 and 0043 give 0044,
    // with the leading zeros kept.
    setCodes(nlohmann::ordered_json::array({codeEntry("EG-123456789-0042"), codeEntry("EG-123456789-0043", "Submitted")}));
    connect();
    saveIssuerRin(u"123456789"_s);
    // Another product's code without a number must not disturb the count.
    store({product(u"other"_s, u"Coffee"_s, std::nullopt, u"TEA"_s)});

    struct Case
    {
        const char *name;
        QString typed;
        QString proposal;
    };
    // With nothing typed the proposal is the next free number. A typed own code that was never
    // requested offers its own last part instead, so EG-123456789-55 proposes 55 and not 0044.
    const QList<Case> cases{{"numbers of the requested codes", QString(), u"0044"_s},
                            {"a typed own code never requested", u"EG-123456789-55"_s, u"55"_s}};
    for (const Case &c : cases) {
        Product p = product(u"p"_s, u"Tea"_s, std::nullopt, c.typed);
        ProductEditor editor(*services, p, std::nullopt);
        // Cleared for each case, so a value found afterwards proves that this very request opened
        // the dialog.
        dialogArgs.reset();
        runTask(editor.requestNewCode());
        ASSERT_TRUE(dialogArgs.has_value()) << c.name;
        EXPECT_EQ(dialogArgs->code, c.proposal) << c.name;
        EXPECT_EQ(dialogArgs->name, u"Tea"_s) << c.name;
    }

    // Cancelled: nothing changes.
    Product p = product(u"p"_s, u"Tea"_s);
    ProductEditor editor(*services, p, std::nullopt);
    // An empty answer stands for a cancelled dialog.
    dialogAnswer.reset();
    runTask(editor.requestNewCode());
    EXPECT_EQ(editor.product(), p);

    // Submitted: the header shows the code waiting, before the code list knows it.
    NewEgsCodeRequest answer;
    answer.itemCode = u"EG-123456789-0044"_s;
    answer.codeName = u"Green tea"_s;
    answer.codeNameAr = u"شاي أخضر"_s;
    dialogAnswer = answer;
    runTask(editor.requestNewCode());
    EXPECT_EQ(editor.product().itemCode, u"EG-123456789-0044"_s);
    EXPECT_EQ(editor.product().internalCode, u"0044"_s);
    // The name already there wins over the one in the answer, "Green tea", while the Arabic name,
    // which this product was not given, is taken from the answer.
    EXPECT_EQ(editor.product().nameEn, u"Tea"_s);
    EXPECT_EQ(editor.product().nameAr, u"شاي أخضر"_s);
    EXPECT_EQ(editor.statusText(), u"Waiting for ETA's approval"_s);
    EXPECT_EQ(editor.headerChip(), u"EG-123456789-0044 · EGS"_s);
}

TEST_F(ProductEditorTest, WithoutNumericCodesTheProposalIs1001)
{
    connect();
    ProductEditor editor(*services, product(u"p"_s, u"Tea"_s), std::nullopt);
    QPushButton *button = editor.newCodeButton();
    // The cache key identifies an icon's content, so comparing keys shows that the icon was
    // swapped for the ring and later put back.
    const qint64 addIcon = button->icon().cacheKey();
    // The call itself runs the task up to its first wait. Holding it here lets the busy state be
    // checked before runTask carries it to the end.
    auto requesting = editor.requestNewCode();
    // While the codes are read: the button waits with a turning ring in its icon's place.
    auto *spinner = button->findChild<ButtonSpinner *>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->running());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), u"New ETA code…"_s);
    EXPECT_NE(button->icon().cacheKey(), addIcon);
    runTask(std::move(requesting));
    ASSERT_TRUE(dialogArgs.has_value());
    // With no codes to count from, numbering starts at 1001.
    EXPECT_EQ(dialogArgs->code, u"1001"_s);
    EXPECT_FALSE(spinner->running());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), u"New ETA code…"_s);
    EXPECT_EQ(button->icon().cacheKey(), addIcon);
}

TEST_F(ProductEditorTest, ApprovedCodeShowsItsPill)
{
    setCodes(nlohmann::ordered_json::array({codeEntry("EG-123456789-7")}));
    connect();
    // The product's code is written in small letters and the listed one in capitals: the lookup
    // has to ignore case to find the approval.
    ProductEditor editor(*services, product(u"p"_s, u"Tea"_s, std::nullopt, u"eg-123456789-7"_s), std::nullopt);
    EXPECT_EQ(editor.statusText(), u"Approved by ETA"_s);
}

TEST_F(ProductEditorTest, DeleteAsksAndRemovesOnlyWhenConfirmed)
{
    store({product(u"p"_s, u"Tea"_s)});
    // The refusal comes first, because the confirmed round removes the product both rounds need.
    for (bool yes : {false, true}) {
        ProductEditor *editor = open(stored(u"p"_s));
        EXPECT_EQ(editor->modal()->titleLabel()->text(), u"Edit product"_s);
        EXPECT_EQ(editor->modal()->primaryButton()->text(), u"Save product"_s);
        QTest::mouseClick(editor->deleteButton(), Qt::LeftButton);
        answerConfirm(yes);
        if (yes) {
            ASSERT_TRUE(test::waitUntil([&] { return closed->done; }, 3000));
            EXPECT_FALSE(stored(u"p"_s).has_value());
        } else {
            EXPECT_TRUE(stored(u"p"_s).has_value());
            EXPECT_FALSE(closed->done);
            // A refused delete leaves the editor open. It is rejected here so that its task ends
            // before the next open() replaces `closed`.
            for (auto *d : window.findChildren<QDialog *>())
                d->reject();
            ASSERT_TRUE(test::waitUntil([&] { return closed->done; }, 3000));
            // Widgets given to deleteLater() die only when this event is delivered. Sending it now
            // keeps the next open() from finding the old editor.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(ProductEditorTest, CategoryPickedIsTheProductsCategory)
{
    store(category(u"main"_s, u"Drinks"_s));
    store(category(u"sub"_s, u"Hot"_s, u"main"_s));
    // No category with the id "gone" is stored, so the product points at nothing.
    ProductEditor *editor = open(product(u"p"_s, u"Tea"_s, u"gone"_s));
    CategoryPicker *picker = editor->categoryPicker();
    // A missing category reads as none.
    EXPECT_TRUE(picker->mainOptions().last()->highlighted());
    EXPECT_FALSE(picker->subHeading()->isVisibleTo(picker));
    QTest::mouseClick(picker->mainOptions().first(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->product().categoryId, u"main"_s);
    // Two options for one stored sub-category: the choice of none comes first, then Hot.
    ASSERT_EQ(picker->subOptions().size(), 2);
    EXPECT_TRUE(picker->subOptions().first()->highlighted()); // "No sub-category"
    QTest::mouseClick(picker->subOptions().last(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->product().categoryId, u"sub"_s);
    // The product now holds the sub-category's id, and the main above it must stay marked as well.
    EXPECT_TRUE(picker->mainOptions().first()->highlighted());
    EXPECT_TRUE(picker->subOptions().last()->highlighted());
}

TEST_F(ProductEditorTest, StorageNoteFollowsTheCloudFlag)
{
    ProductEditor *editor = open();
    EXPECT_EQ(editor->storageNote()->text(), u"Saved on this device"_s);
    // The flag changes while the editor is open, so the note has to follow it live and not just be
    // right when built.
    setSynced(true);
    EXPECT_EQ(editor->storageNote()->text(), u"Saved to your J8 cloud for every till"_s);
}

// Adds nothing of its own; it gives the variant tests their own suite name while they share open()
// and the other helpers.
class VariantsTest : public ProductEditorTest
{
};

TEST_F(VariantsTest, ANewVariantTakesTheFocusAndTheProductsPriceReads)
{
    Product p = product(u"p"_s, u"Burger"_s);
    p.unitPrice = Decimal(25);
    ProductEditor *editor = open(p);
    VariantsEditor *variants = editor->variantsEditor();
    QTest::mouseClick(variants->addButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(variants->cards().size(), 1);
    VariantCard *card = variants->cards().first();
    EXPECT_TRUE(card->nameField()->lineEdit()->hasFocus());
    // A variant without a price names the one it inherits: 25 reads as 25.00.
    EXPECT_EQ(lineOf(card->priceField()), u"Empty: 25.00, the product's"_s);
    // edit() takes a function from the current product to the next one. The card's line is read
    // right after it, without settling, so the update has to be immediate.
    editor->edit([](Product x) {
        x.unitPrice.reset();
        return x;
    });
    EXPECT_EQ(lineOf(card->priceField()), u"Empty: the product's price"_s);
}

TEST_F(VariantsTest, RemovingTheDefaultFallsBackToRegular)
{
    Product p = product(u"p"_s, u"Burger"_s);
    p.variants = {ProductVariant{u"s"_s, u"Small"_s, {}, std::nullopt}, ProductVariant{u"l"_s, u"Large"_s, {}, Decimal(30)}};
    // The default is the variant about to be removed. Were the id kept, the product would name a
    // variant it no longer has.
    p.defaultVariant = u"l"_s;
    ProductEditor *editor = open(p);
    VariantsEditor *variants = editor->variantsEditor();
    EXPECT_EQ(variants->defaultField()->shownValue(), u"l"_s);
    QTest::mouseClick(variants->card(u"l"_s)->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(editor->product().defaultVariant.has_value());
    // An empty value in the field stands for Regular, matching the missing defaultVariant in the
    // product.
    EXPECT_EQ(variants->defaultField()->shownValue(), QString());
    EXPECT_EQ(variants->defaultField()->comboBox()->currentText(), u"Regular: the product as it is"_s);
}

TEST_F(VariantsTest, AVariantKeepsItsTextCaretAndFocusWhileAnotherIsRemoved)
{
    Product p = product(u"p"_s, u"Burger"_s);
    p.variants = {ProductVariant{u"a"_s, u"Small"_s, {}, std::nullopt}, ProductVariant{u"b"_s, u"Large"_s, {}, std::nullopt}};
    ProductEditor *editor = open(p);
    VariantsEditor *variants = editor->variantsEditor();
    QLineEdit *edit = variants->card(u"b"_s)->nameField()->lineEdit();
    edit->setFocus();
    // The caret is put inside the word: X typed at 2 turns Large into LaXrge and leaves the caret
    // at 3. A card that was filled again would likely lose that place.
    edit->setCursorPosition(2);
    QTest::keyClicks(edit, u"X"_s);
    settle();
    // A QPointer turns null when its object is destroyed, so a card that was rebuilt is noticed.
    // It is asserted before `edit` is used again, since that line edit belongs to the card.
    QPointer<VariantCard> kept = variants->card(u"b"_s);
    // Removed by the product changing under it, as a click on the other card's button does.
    editor->edit([](Product x) {
        x.variants.removeFirst();
        return x;
    });
    settle();
    ASSERT_TRUE(kept);
    EXPECT_EQ(variants->card(u"b"_s), kept.data());
    EXPECT_EQ(edit->text(), u"LaXrge"_s);
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(editor->product().variants.first().nameEn, u"LaXrge"_s);
}

TEST_F(VariantsTest, CardLaysItsFieldsOnOneRowFrom520Pixels)
{
    VariantCard card(u"v"_s);
    // One pixel to each side of the limit: 519 must still stack the fields and 520 must put them
    // on one row.
    for (const auto &[width, wide] : {std::pair{519, false}, std::pair{520, true}}) {
        card.resize(width, 200);
        card.show();
        settle();
        EXPECT_EQ(card.wide(), wide) << width;
        // The real geometry is compared too, so wide() cannot be right while the layout was left
        // as it was.
        const bool sameRow = card.arabicField()->geometry().top() == card.nameField()->geometry().top();
        EXPECT_EQ(sameRow, wide) << width;
    }
}

TEST_F(ProductEditorTest, Screenshots)
{
    store(category(u"main"_s, u"Drinks"_s));
    Product p = product(u"p"_s, u"Burger"_s, u"main"_s, u"EG-123456789-7"_s);
    p.nameAr = u"برجر"_s;
    p.unitPrice = Decimal(25);
    p.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    p.variants = {ProductVariant{u"s"_s, u"Small"_s, u"صغير"_s, std::nullopt}};
    // The callback builds a new editor on every call and hands over its modal as the widget to
    // draw. It captures `p` by reference, so the product has to outlive the call.
    saveScreenshots(u"product-editor"_s, QSize(640, 1100), [&] {
        auto *editor = new ProductEditor(*services, p, std::nullopt);
        return std::unique_ptr<QWidget>(editor->makeModal());
    });
}

} // namespace
