#include "widgets/receipts/receipt_editor_screen_fixture.h"

#include "l10n/formats.h"
#include "presentation/features/receipts/view/receipt_item_editor.h"
#include "presentation/features/receipts/view/receipt_lines_card.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QPushButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;
using Body = ReceiptEditorScreen::Body;

// A sale as the cashier makes it, by keys and clicks only: an item typed and completed in its
// editor, a recent tile, Ctrl+Enter, the issued view, and the receipt on its way to the authority.
TEST_F(ReceiptScreenTest, ASaleFromTypingToIssuing)
{
    useLook(Look{false, false});
    setLayout(EditorMode::professional);
    const PosProfile device = saveDevice();
    const LocalReceipt earlier = storeReceipt(saleReceipt(), device); // gives the recent items
    ReceiptEditorScreen *s = open();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->body(), Body::form);
    ReceiptLinesCard *lines = s->formBody()->linesCard();
    EXPECT_TRUE(test::waitUntil([&] { return !lines->recentTiles()->tiles().isEmpty(); }, 20000));

    // Typed: Enter takes the first suggestion, added at once.
    FieldLineEdit *edit = lines->addField()->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, u"item"_s);
    EXPECT_TRUE(test::waitUntil([&] { return bool(lines->addField()->completer()->popup()->isVisible()); }, 2000));
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    ASSERT_EQ(state(s)->draft.lines.size(), 1);
    ASSERT_EQ(lines->rows().size(), 1);

    // Completed in its editor: three of them.
    QTest::mouseClick(lines->rows().first(), Qt::LeftButton, {}, QPoint(20, 10));
    FormModal *modal = nullptr;
    EXPECT_TRUE(test::waitUntil([&] { return bool((modal = window->findChild<FormModal *>()) != nullptr); }, 2000));
    auto *editor = modal->findChild<ReceiptItemEditor *>();
    ASSERT_TRUE(editor);
    QLineEdit *quantity = editor->quantityField()->lineEdit();
    quantity->selectAll();
    QTest::keyClick(quantity, Qt::Key_Backspace);
    QTest::keyClicks(quantity, u"3"_s);
    QTest::mouseClick(modal->primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return bool(window->findChild<FormModal *>() == nullptr); }, 2000));
    EXPECT_EQ(state(s)->draft.lines.first().quantity, Decimal(3));

    // A recent tile: added at once, as its own line or on top of the same item.
    const qsizetype before = state(s)->draft.lines.size();
    QTest::mouseClick(lines->recentTiles()->tiles().last(), Qt::LeftButton);
    settle();
    EXPECT_EQ(state(s)->draft.lines.size(), before + 1);

    QApplication::setActiveWindow(window.get()); // the item editor's dialog had it
    press(QKeySequence(Qt::CTRL | Qt::Key_Return));
    ASSERT_TRUE(test::waitUntil([&] { return (s->body()) == (Body::issued); }, 20000));
    const LocalReceipt issued = *state(s)->issued;
    EXPECT_EQ(s->issuedView()->numberText(), Formats::ltr(issued.receiptNumber));
    EXPECT_EQ(s->issuedView()->totalText(), Formats::money(Decimal::parse(issued.totalText), issued.currency));

    // Chained after the device's previous receipt, and received by the authority.
    auto receipts = c().read(services().receipts.receiptRepositoryProvider);
    const std::optional<LocalReceipt> stored = runTask(receipts->find(issued.uuid));
    ASSERT_TRUE(stored);
    // Stored pending; the queue's own pass may have taken it already, so it can be on its way.
    EXPECT_TRUE(stored->status == LocalReceiptStatus::pending || stored->status == LocalReceiptStatus::submitting
                || stored->status == LocalReceiptStatus::submitted || stored->status == LocalReceiptStatus::valid)
        << int(stored->status);
    EXPECT_EQ(stored->previousUuid, earlier.uuid);
    // Either way it reaches the authority.
    runTask(receipts->submitPending());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const LocalReceiptStatus now = runTask(receipts->find(issued.uuid))->status;
            return now != LocalReceiptStatus::pending && now != LocalReceiptStatus::submitting;
        },
        20000));
    EXPECT_GT(api.submissions(), 0);

    // New sale: the same editor, empty again.
    const auto controller = controllerOf(s);
    QTest::mouseClick(s->issuedView()->nextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(s->body(), Body::form);
    EXPECT_EQ(controllerOf(s), controller);
    EXPECT_TRUE(state(s)->draft.lines.isEmpty());
}

} // namespace
} // namespace ravlo::test
