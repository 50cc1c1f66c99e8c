/*
 * Tests the category editor against a real catalogue: its default colour, parent field, product
 * membership, search, deletion and use from the product editor. Tests of a finished dialog go
 * through open(), which starts it as a task and leaves its answer in result; tests that only read
 * the initial state construct the editor directly. What was saved is then read back from the
 * repository.
 */
#include "catalogue_fixture.h"

#include "presentation/features/products/view/category_editor.h"
#include "presentation/features/products/view/category_picker.h"
#include "presentation/features/products/view/product_editor.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QListView>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;

namespace {

class CategoryEditorTest : public CatalogueTest
{
protected:
    // The editor can be looked up straight away because start() processes events before returning.
    // It takes the first one found, so a test should have only one open.
    CategoryEditor *open(std::optional<ProductCategory> category = std::nullopt, std::optional<QString> parent = std::nullopt)
    {
        result = start(showCategoryEditor(&window, *services, std::move(category), std::move(parent)));
        auto *editor = window.findChild<CategoryEditor *>();
        EXPECT_NE(editor, nullptr);
        return editor;
    }
    // Holds the id of the saved category, or none when the editor was closed without saving.
    std::shared_ptr<Pending<std::optional<QString>>> result;
};

TEST_F(CategoryEditorTest, NewCategoryColourComesFromThePaletteOrItsParent)
{
    struct Case
    {
        const char *name;
        QList<std::uint32_t> used;
        bool sub;
        std::uint32_t expected;
    };
    // With 0xFF3B82F6 and 0xFFF2A516 taken, the next free palette colour is 0xFF2BD4A4. The
    // sub-category ignores the palette and takes 0xFF8B5CF6, although that colour is already in
    // use by its parent.
    const QList<Case> cases{{"first ever", {}, false, 0xFF3B82F6},
                            {"two used", {0xFF3B82F6, 0xFFF2A516}, false, 0xFF2BD4A4},
                            {"a sub takes its parent's", {0xFF8B5CF6}, true, 0xFF8B5CF6}};
    for (const Case &c : cases) {
        // Clears the table directly, so that colours from the previous case do not count as used.
        runTask(database->execute(u"DELETE FROM product_categories"_s));
        // The ids run c0, c1 and so on, which is why the sub-category case names c0 as its parent.
        for (int i = 0; i < c.used.size(); ++i)
            runTask(catalog()->saveCategory(category(u"c"_s + QString::number(i), u"C"_s, std::nullopt, c.used[i])));
        waitForCatalogue();
        CategoryEditor editor(*services, std::nullopt, c.sub ? std::optional<QString>(u"c0"_s) : std::nullopt, {});
        EXPECT_EQ(editor.category().color, c.expected) << c.name;
    }
}

// With no free colour left, the choice starts again at the beginning of the palette.
TEST_F(CategoryEditorTest, AllEightColoursUsedGivesTheFirst)
{
    int i = 0;
    for (std::uint32_t colour : {0xFF3B82F6u, 0xFFF2A516u, 0xFF2BD4A4u, 0xFFE2557Bu, 0xFF8B5CF6u, 0xFF14B8A6u, 0xFFF97316u,
                                 0xFF64748Bu})
        runTask(catalog()->saveCategory(category(u"c"_s + QString::number(i++), u"C"_s, std::nullopt, colour)));
    waitForCatalogue();
    CategoryEditor editor(*services, std::nullopt, std::nullopt, {});
    EXPECT_EQ(editor.category().color, 0xFF3B82F6u);
}

TEST_F(CategoryEditorTest, ParentFieldFollowsTheRulesAndTheTitle)
{
    store(category(u"main"_s, u"Drinks"_s, std::nullopt, 0xFFE2557B));
    CategoryEditor *editor = open(std::nullopt, u"main"_s);
    EXPECT_EQ(editor->modal()->titleLabel()->text(), u"New sub-category"_s);
    EXPECT_EQ(editor->parentField()->shownValue(), u"main"_s);
    EXPECT_EQ(editor->category().color, 0xFFE2557Bu);
    // Removing the parent turns the new entry into a main category, and the title follows. The
    // colour taken from the former parent stays as it was.
    editor->chooseParent(QString());
    EXPECT_EQ(editor->modal()->titleLabel()->text(), u"New category"_s);
    EXPECT_EQ(editor->category().color, 0xFFE2557Bu);

    // A main with subcategories keeps its place; a lone main has no parent field at all.
    store(category(u"sub"_s, u"Hot"_s, u"main"_s));
    CategoryEditor withSubs(*services, category(u"main"_s, u"Drinks"_s), std::nullopt, {});
    store(category(u"other"_s, u"Food"_s));
    // Now another main category exists that could be chosen as parent, so the field is shown; it
    // is disabled because this one has a sub-category of its own.
    CategoryEditor withOther(*services, category(u"main"_s, u"Drinks"_s), std::nullopt, {});
    EXPECT_FALSE(withOther.parentField()->comboBox()->isEnabled());
    EXPECT_EQ(withOther.parentField()->shell()->lineText(), u"It has sub-categories, so it stays a main category."_s);
    runTask(catalog()->deleteCategory(u"main"_s));
    waitForCatalogue();
    CategoryEditor lone(*services, category(u"other"_s, u"Food"_s), std::nullopt, {});
    // The editor itself was never shown, so isVisible() would be false in any case. isVisibleTo()
    // asks whether the field would appear if its editor did.
    EXPECT_FALSE(lone.parentField()->isVisibleTo(&lone));
}

TEST_F(CategoryEditorTest, SaveWithoutANameShowsRequiredAndWritesNothing)
{
    CategoryEditor *editor = open();
    QTest::mouseClick(editor->modal()->primaryButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->nameField()->shell()->lineText(), u"Required"_s);
    // Reads the repository, so a category written despite the error line would be noticed.
    EXPECT_TRUE(runTask(catalog()->categories()).isEmpty());
}

TEST_F(CategoryEditorTest, MembershipSavedMovesAndUncategorisesProducts)
{
    store(category(u"main"_s, u"Drinks"_s));
    store(category(u"sub"_s, u"Hot"_s, u"main"_s));
    store(category(u"here"_s, u"Snacks"_s));
    store({product(u"mine"_s, u"Chips"_s, u"here"_s), product(u"tea"_s, u"Tea"_s, u"sub"_s), product(u"free"_s, u"Cake"_s)});
    CategoryEditor *editor = open(category(u"here"_s, u"Snacks"_s));
    ASSERT_TRUE(editor->selection().has_value());
    // The selection starts with the products already in this category, here only the chips.
    EXPECT_EQ(*editor->selection(), (QSet<QString>{u"mine"_s}));
    // The product of another subcategory carries its path in its colour.
    const QModelIndex tea = editor->productList()->model()->index(2, 0);
    // The product belongs to a sub-category, so its chip names the parent first and then the
    // sub-category.
    EXPECT_EQ(tea.data(CategoryProductsModel::chipText).toString(), u"Drinks › Hot"_s);
    // Tea is ticked and the chips are unticked; neither change is stored until the primary button
    // is clicked.
    editor->toggle(u"tea"_s);
    editor->toggle(u"mine"_s);
    QTest::mouseClick(editor->modal()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return result->done; }, 3000));
    EXPECT_EQ(result->value->value_or(QString()), u"here"_s);
    EXPECT_EQ(stored(u"tea"_s)->categoryId, u"here"_s);
    EXPECT_FALSE(stored(u"mine"_s)->categoryId.has_value());
    // This product was never ticked, so saving must leave it without a category.
    EXPECT_FALSE(stored(u"free"_s)->categoryId.has_value());
}

TEST_F(CategoryEditorTest, SearchShowingThreeOfTenMakesATriStateTile)
{
    QList<Product> products;
    // Numbers 0 to 2 are teas and 3 to 9 cakes, so searching for "tea" shows three of ten.
    for (int i = 0; i < 10; ++i)
        products << product(QString::number(i), (i < 3 ? u"Tea "_s : u"Cake "_s) + QString::number(i));
    store(products);
    store(category(u"here"_s, u"Snacks"_s));
    CategoryEditor *editor = open(category(u"here"_s, u"Snacks"_s));
    editor->toggle(u"5"_s); // not shown once searched
    editor->setSearch(u"tea"_s);
    EXPECT_EQ(editor->shown().size(), 3);
    EXPECT_EQ(editor->selectAllTitle(), u"Select the 3 shown"_s);
    // Product 5 is ticked but hidden by the search. The tile counts only the rows shown, so its
    // state is none.
    EXPECT_EQ(editor->tickState(), TickState::none);
    editor->toggle(u"1"_s);
    EXPECT_EQ(editor->tickState(), TickState::some);
    // From a partly ticked state the tile ticks the rest: 0, 1 and 2 are now selected, with 5
    // still kept out of sight.
    editor->toggleShown();
    EXPECT_EQ(editor->tickState(), TickState::all);
    editor->toggleShown();
    // The second use unticks just the three shown rows, so the hidden tick on 5 survives.
    EXPECT_EQ(*editor->selection(), (QSet<QString>{u"5"_s}));
    editor->setSearch(QString());
    EXPECT_EQ(editor->selectAllTitle(), u"Select all (10)"_s);
}

TEST_F(CategoryEditorTest, ClosingAfterTicksChangesNothing)
{
    store(category(u"here"_s, u"Snacks"_s));
    store({product(u"p"_s, u"Tea"_s)});
    CategoryEditor *editor = open(category(u"here"_s, u"Snacks"_s));
    editor->toggle(u"p"_s);
    QTest::mouseClick(editor->modal()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return result->done; }, 3000));
    // The task finished with an empty answer, and the tick made before closing was not saved.
    EXPECT_FALSE(result->value->has_value());
    EXPECT_FALSE(stored(u"p"_s)->categoryId.has_value());
}

TEST_F(CategoryEditorTest, DeletingAMainWithTwoSubsAsksAndKeepsTheProducts)
{
    store(category(u"main"_s, u"Drinks"_s));
    store(category(u"s1"_s, u"Hot"_s, u"main"_s));
    store(category(u"s2"_s, u"Cold"_s, u"main"_s));
    store({product(u"p"_s, u"Tea"_s, u"s1"_s)});
    CategoryEditor *editor = open(category(u"main"_s, u"Drinks"_s));
    QTest::mouseClick(editor->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return dialog(u"confirmDialog"_s) != nullptr; }, 3000));
    const QList<QLabel *> labels = dialog(u"confirmDialog"_s)->findChildren<QLabel *>();
    // Looks for the sentence among the dialog's labels, wherever it is placed; the 2 in it comes
    // from the two sub-categories stored above.
    const bool named = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->text() == u"Its 2 sub-categories are deleted with it. Their products stay, under Not categorized."_s;
    });
    EXPECT_TRUE(named);
    answerConfirm(true);
    ASSERT_TRUE(test::waitUntil([&] { return result->done; }, 3000));
    // One confirmation removes the main category and both sub-categories, while the product from
    // "Hot" stays and loses its category.
    EXPECT_TRUE(runTask(catalog()->categories()).isEmpty());
    ASSERT_TRUE(stored(u"p"_s).has_value());
    EXPECT_FALSE(stored(u"p"_s)->categoryId.has_value());
}

TEST_F(CategoryEditorTest, ACategoryMadeFromThePickerIsChosen)
{
    store(category(u"main"_s, u"Drinks"_s));
    // This local hides the fixture's product() helper for the rest of the test.
    ProductEditor product(*services, std::nullopt, u"main"_s);
    product.show();
    QTest::mouseClick(product.categoryPicker()->newSubButton(), Qt::LeftButton);
    settle();
    CategoryEditor *shown = product.findChild<CategoryEditor *>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->category().parentId, u"main"_s);
    // The new category has its id before it is saved. It is copied here because the editor may be
    // gone once save() has finished.
    const QString id = shown->category().id;
    shown->nameField()->lineEdit()->setText(u"Hot"_s);
    // Setting the text from code is not the same as typing, so the test emits the field's change
    // signal itself.
    Q_EMIT shown->nameField()->changed(u"Hot"_s);
    runTask(shown->save());
    // The picker must move from the parent to the new sub-category by itself, without a further
    // click.
    ASSERT_TRUE(test::waitUntil([&] { return product.product().categoryId == id; }, 3000));
}

TEST_F(CategoryEditorTest, Screenshots)
{
    store(category(u"main"_s, u"Drinks"_s));
    store({product(u"p"_s, u"Tea"_s, u"main"_s), product(u"q"_s, u"Cake"_s)});
    // The callback builds a new editor when called, and the unique_ptr hands the finished modal
    // over to the caller.
    saveScreenshots(u"category-editor"_s, QSize(560, 820), [&] {
        auto *editor = new CategoryEditor(*services, category(u"main"_s, u"Drinks"_s), std::nullopt, {});
        return std::unique_ptr<QWidget>(editor->makeModal());
    });
}

} // namespace
