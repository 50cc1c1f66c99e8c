#include "widgets/screenshots.h"

#include "l10n/formats.h"
#include "presentation/features/documents/view/document_rows.h"
#include "presentation/features/invoices/view/draft_list.h"
#include "presentation/features/products/view/product_list.h"

#include <QAccessible>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// What assistive technology is told of the first row of a list: its name, whether it is a check
// box and whether it is ticked.
struct RowSaid
{
    QString name;
    bool checkable = false;
    bool checked = false;
};

RowSaid firstRow(QListView &view, int item = 0)
{
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&view);
    EXPECT_NE(list, nullptr);
    if (!list || !list->tableInterface())
        return {};
    QAccessibleInterface *cell = list->tableInterface()->cellAt(item, 0);
    EXPECT_NE(cell, nullptr);
    if (!cell)
        return {};
    return {cell->text(QAccessible::Name), bool(cell->state().checkable), bool(cell->state().checked)};
}

// Each list whose rows carry a check box in selection mode: the row reads "Select" and its
// document, and says whether it is ticked; outside selection mode it reads its name alone.
TEST(RowCheckboxNames, SelectionModeRowsReadSelectAndTheirDocumentInBothLanguages)
{
    const QString arabicName = u"شركة النيل للتجارة والتوزيع والاستيراد والتصدير والخدمات اللوجستية"_s;
    DraftSummary draft;
    draft.id = u"d1"_s;
    draft.internalId = u"INV-2024-001"_s;
    draft.receiverName = arabicName;
    DocumentSummary document;
    document.uuid = u"U1"_s;
    document.receiverName = arabicName;
    Product product;
    product.id = u"p1"_s;
    product.nameAr = arabicName;
    product.nameEn = u"Nile Trading gift box"_s;

    for (const bool arabic : {true, false}) {
        applyLook(Look{arabic, false}, nullptr);
        const QString select = arabic ? u"تحديد "_s : u"Select "_s;
        const QString productName = arabic ? product.nameAr : product.nameEn;
        for (const bool selecting : {false, true}) {
            SCOPED_TRACE(std::string(arabic ? "Arabic" : "English") + (selecting ? ", selecting" : ""));
            {
                DraftListModel model;
                model.setDrafts({draft}, {{draft.id, 0}}, selecting ? std::optional(QSet<QString>{draft.id}) : std::nullopt);
                QListView view;
                view.setModel(&model);
                const RowSaid said = firstRow(view);
                // A draft is named by its internal id.
                EXPECT_EQ(said.name, selecting ? select + Formats::ltr(draft.internalId) : Formats::isolate(arabicName));
                EXPECT_EQ(said.checkable, selecting);
                EXPECT_EQ(said.checked, selecting);
            }
            {
                DocumentRowsModel model;
                model.setRows({DocumentRowItem{document, DocumentDirection::sent}}, false);
                model.setMarks(std::nullopt, selecting, {});
                QListView view;
                view.setModel(&model);
                const RowSaid said = firstRow(view);
                EXPECT_EQ(said.name, selecting ? select + arabicName : arabicName);
                EXPECT_EQ(said.checkable, selecting);
                EXPECT_FALSE(said.checked);
            }
            {
                ProductRowsModel model;
                model.setRows({product}, CategoryTree(), {product.id}, selecting);
                QListView view;
                view.setModel(&model);
                const RowSaid said = firstRow(view);
                EXPECT_EQ(said.name, selecting ? select + productName : productName);
                EXPECT_EQ(said.checkable, selecting);
                // The wide form shows the box in either mode.
                EXPECT_TRUE(said.checked);
            }
        }
    }
    applyLook(Look{}, nullptr);
}

} // namespace
} // namespace ravlo::test
