/*
 * Checks the products page inside the complete booted window, where routing, language and theme
 * act on it together. SetUp boots, waits for the dashboard and stores two products through the
 * catalogue repository; open() then navigates to the settings section and waits until both are
 * listed. The tests change the look with useLook() and read the page's texts, or measure the drawn
 * labels in a picture of the window.
 */
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/products/view/product_list.h"
#include "presentation/features/products/view/products_page.h"
#include "presentation/features/settings/view/settings_screen.h"
#include "widgets/booted_window.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QDir>
#include <QPushButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// The products page as a user reaches it: in the booted window, on the settings screen's products section.
class BootedProductsTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        // Boot has to reach the dashboard before the test navigates, or the start-up's own
        // navigation could still follow.
        boot(true);
        EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (u"/dashboard"_s); }, kBootMs));
        auto catalog = c().read(services().receipts.catalogRepositoryProvider);
        ProductCategory drinks{u"c1"_s, u"Drinks"_s, u"مشروبات"_s, 0xFF3B82F6, 0, std::nullopt};
        runTask(catalog->saveCategory(drinks));
        Product tea;
        tea.id = u"p1"_s;
        tea.nameEn = u"Tea"_s;
        tea.nameAr = u"شاي"_s;
        tea.itemCode = u"EG-123456789-1"_s;
        tea.unitType = u"EA"_s;
        tea.unitPrice = Decimal(25);
        tea.categoryId = u"c1"_s;
        tea.onTill = true;
        tea.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
        // The second product is a copy of the first without code, category or place on the till,
        // so the list shows both a complete and a sparse row.
        Product cake = tea;
        cake.id = u"p2"_s;
        cake.nameEn = u"Cake"_s;
        cake.nameAr = u"كعكة"_s;
        cake.itemCode.clear();
        cake.categoryId.reset();
        cake.onTill = false;
        runTask(catalog->saveProducts({tea, cake}));
    }

    // Returns null when the page is not found. The checks are EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value, so callers assert on the result
    // themselves.
    ProductsPage *open()
    {
        router().go(AppRoutes::settingsSection(u"products"_s));
        settle();
        auto *settings = qobject_cast<SettingsScreen *>(shell()->sections()->activePage());
        EXPECT_NE(settings, nullptr);
        ProductsPage *page = settings ? settings->findChild<ProductsPage *>() : nullptr;
        EXPECT_NE(page, nullptr);
        if (page) {
            // The list fills asynchronously; two is the number of products saved in SetUp.
            EXPECT_TRUE(test::waitUntil([page] { return page->shown().size() == 2; }, kBootMs));
        }
        return page;
    }

    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        // Without the environment variable nothing is written, so ordinary runs leave no files.
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }
};

const Look kProductsLooks[] = {{true, false}, {true, true}, {false, false}, {false, true}};

TEST_F(BootedProductsTest, SettingsRouteShowsThePageWhichFollowsTheLanguageLive)
{
    useLook(Look{false, false});
    ProductsPage *page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->newProductButton()->text(), u"New product"_s);
    // The page is not opened again: the same pointer must show the new text and direction.
    useLook(Look{true, false});
    EXPECT_EQ(page->newProductButton()->text(), u"منتج جديد"_s);
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
}

// Goes through four looks at three widths, twelve renderings in total, and checks the contrast of
// the labels found in each.
TEST_F(BootedProductsTest, EveryLabelReadsInEveryLook)
{
    for (const Look &look : kProductsLooks) {
        useLook(look);
        for (int width : {600, 800, 1200}) {
            resize(width, 800);
            ProductsPage *page = open();
            ASSERT_NE(page, nullptr);
            // A selected product brings the selection's own labels into the picture. toggle()
            // would clear a selection kept from an earlier round, so it is called only when
            // nothing is selected.
            if (page->selected().isEmpty())
                page->toggle(u"p1"_s);
            settle();
            // Names the look and the width in the failure message, since the same check runs for
            // each combination.
            const QString where = u"%1 %2"_s.arg(look.suffix()).arg(width);
            const QImage image = window->grab().toImage();
            for (const DrawnLabel &d : drawnLabels(window.get(), image)) {
                EXPECT_GE(d.inkRatio, 4.5) << where.toStdString() << ": \"" << d.text.toStdString() << "\" "
                                           << d.ink.name().toStdString() << " on " << d.background.name().toStdString();
            }
            save(u"booted-products-%1-%2"_s.arg(width).arg(look.suffix()));
        }
    }
}

} // namespace
} // namespace ravlo::test
