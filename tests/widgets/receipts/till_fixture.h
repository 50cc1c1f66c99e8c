/*
 * Builds catalogue values and drives the till's widgets for tests. A test saves products through
 * the repository, opens the till, then taps tiles or sends keys and reads the draft back from the
 * screen's state. Helpers that change something settle before returning, and slower results are
 * polled with a time limit. Products are normally saved before the till is opened, so that the
 * grid has rows to find.
 */
#pragma once

#include "widgets/receipts/receipt_editor_screen_fixture.h"

#include "presentation/features/receipts/view/receipt_pos_till.h"
#include "presentation/features/receipts/view/receipt_till_grid.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/state_views.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QKeyEvent>

namespace ravlo::test {

using namespace Qt::StringLiterals;

// Catalogue values with the fields a till test does not care about filled in.
inline Decimal d(const char *text) { return Decimal::fromString(text); }

// Both languages get the same name, so a test that tells them apart sets nameAr afterwards. A
// price left as nullopt stays unset rather than becoming zero.
inline Product product(const QString &id, const QString &name, const QString &internal, std::optional<Decimal> price,
                bool onTill = true, std::optional<QString> category = std::nullopt)
{
    Product p;
    p.id = id;
    p.nameEn = name;
    p.nameAr = name;
    p.internalCode = internal;
    // An internal code of "7" gives "EG-100200300-7"; an empty one leaves the item code empty too.
    p.itemCode = internal.isEmpty() ? QString() : u"EG-100200300-"_s + internal;
    p.unitType = u"EA"_s;
    p.unitPrice = std::move(price);
    p.taxes = {TaxDraft{u"T1"_s, u"V009"_s, Decimal(14), std::nullopt}};
    p.onTill = onTill;
    p.categoryId = std::move(category);
    return p;
}

inline ProductVariant variant(const QString &id, const QString &name, std::optional<Decimal> price)
{
    return ProductVariant{id, name, name, std::move(price)};
}

inline ProductCategory category(const QString &id, const QString &name, std::optional<QString> parent = std::nullopt)
{
    return ProductCategory{id, name, name, 0xFF3366CCu, 0, std::move(parent)};
}

// The till in the booted window, over a real file.
class PosTillTest : public ReceiptScreenTest
{
protected:
    void SetUp() override
    {
        ReceiptScreenTest::SetUp();
        useLook(Look{false, false});
        device = saveDevice();
    }

    std::shared_ptr<CatalogRepository> catalog() { return c().read(services().receipts.catalogRepositoryProvider); }

    void saveProducts(const QList<Product> &products)
    {
        runTask(catalog()->saveProducts(products));
        // The wait compares counts, not contents: the provider must hold at least as many products
        // as were passed in.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const auto value = c().read(services().receipts.productsProvider).value;
                return value && value->size() >= products.size();
            },
            kBootMs));
        settle();
    }

    // Returns null when the screen does not open, so callers assert on the result before using it.
    PosTill *openTill()
    {
        ReceiptEditorScreen *s = open();
        if (!s)
            return nullptr;
        EXPECT_EQ(s->body(), ReceiptEditorScreen::Body::till);
        PosTill *t = s->till();
        EXPECT_TRUE(t);
        if (t) {
            // The catalogue area starts out as a loading view; waiting for its replacement lets
            // callers use the grid or the empty view at once.
            EXPECT_TRUE(test::waitUntil([t] { return !qobject_cast<LoadingView *>(t->catalogArea()); }, kBootMs));
        }
        settle();
        return t;
    }

    const ReceiptEditorState &now() { return *state(screen()); }

    int rowOf(PosTill *t, const QString &id)
    {
        ProductGridModel *m = t->grid()->gridModel();
        for (int i = 0; i < m->rowCount(); ++i) {
            // A row may have no product, hence the null check before its id is read.
            if (m->productAt(i) && m->productAt(i)->id == id)
                return i;
        }
        return -1;
    }

    // A missing product ends only this helper, not the calling test. The cell's rectangle is read
    // after scrolling, because the click needs its position in the viewport as it then stands.
    void tap(PosTill *t, const QString &id)
    {
        const int row = rowOf(t, id);
        ASSERT_GE(row, 0) << id.toStdString();
        t->grid()->scrollTo(t->grid()->gridModel()->index(row));
        QTest::mouseClick(t->grid()->viewport(), Qt::LeftButton, {}, t->grid()->cellRect(row).center());
        settle();
    }

    FormModal *modal()
    {
        FormModal *m = nullptr;
        // Each poll looks the modal up again, since it may not exist yet; after a timeout the
        // result can be null.
        EXPECT_TRUE(test::waitUntil([&] { return (m = window->findChild<FormModal *>()) && m->isVisible(); }, 5000));
        return m;
    }

    void noModal() { EXPECT_TRUE(test::waitUntil([&] { return window->findChild<FormModal *>() == nullptr; }, 5000)); }

    void key(QWidget *to, Qt::Key k, Qt::KeyboardModifiers mods = {}, const QString &text = {})
    {
        // sendEvent delivers synchronously and takes no ownership, so these events can live on the
        // stack.
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QKeyEvent override(QEvent::ShortcutOverride, k, mods, text);
        QApplication::sendEvent(to, &override);
        if (!override.isAccepted() || true)
            QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(to, &release);
        settle();
    }

    PosProfile device;
};

} // namespace ravlo::test
