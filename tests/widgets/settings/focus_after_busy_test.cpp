#include "widgets/booted_window.h"

#include "core/logging/logger.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/features/settings/view/issuer_profile_page.h"
#include "presentation/features/settings/view/pos_devices_page.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// A button that disables itself while its work runs hands the focus to no field: Qt would give
// it to the next one in the tab chain as a Tab does, and a text field taking it so selects its
// text, which the next key typed replaces. Once the button works again the focus is back on it.
class FocusAfterBusyTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        boot(true);
        ASSERT_TRUE(test::waitUntil([&] { return router().location() == u"/dashboard"_s; }, kBootMs));
    }

    // Clicks the button, as a person does, and waits for its work to end.
    void press(QPushButton *button, const std::function<bool()> &done)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil(done, 20000));
        settle();
    }

    // No field holds the focus with its text selected, and the button has it back.
    static void expectFocusOn(QPushButton *button)
    {
        QWidget *focus = QApplication::focusWidget();
        if (auto *edit = qobject_cast<QLineEdit *>(focus))
            ADD_FAILURE() << "the focus is on " << edit->objectName().toStdString() << " holding "
                          << edit->selectedText().toStdString();
        EXPECT_EQ(focus, button);
    }
};

TEST_F(FocusAfterBusyTest, TestConnectionOfAPointOfSaleKeepsTheFocusOnTheButton)
{
    saveIssuer(sellerCo(u"100000001"_s));
    detach(showPosEditor(window.get(), services(), std::nullopt), Logger::get(u"Test"));
    PosEditorPage *editor = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        FullScreenPage *page = FullScreenPage::top(window.get());
        editor = page ? qobject_cast<PosEditorPage *>(page->content()) : nullptr;
        return editor && editor->profile().has_value();
    }, kBootMs));
    settle();
    const std::pair<QString, QString> typed[] = {{u"serial"_s, u"POS-7"_s},
                                                 {u"clientId"_s, u"pos-client"_s},
                                                 {u"clientSecret"_s, QString::fromLatin1(secrets::posClientSecret)},
                                                 {u"presharedKey"_s, QString::fromLatin1(secrets::posPresharedKey)}};
    for (const auto &[key, text] : typed) {
        QLineEdit *edit = editor->textField(key)->lineEdit();
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(edit, text);
    }
    ASSERT_EQ(editor->textField(u"rin"_s)->text(), u"100000001"_s);
    // The authority is out of reach: the test fails, and the button works again.
    press(editor->testButton(), [&] { return !editor->busy() && editor->testButton()->isEnabled(); });
    expectFocusOn(editor->testButton());
    EXPECT_EQ(editor->textField(u"rin"_s)->text(), u"100000001"_s);
}

TEST_F(FocusAfterBusyTest, SavingTheIssuerProfileKeepsTheFocusOnSave)
{
    saveIssuer(sellerCo(u"100000001"_s));
    router().go(u"/settings?section=issuer"_s);
    IssuerProfilePage *page = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        page = window->findChild<IssuerProfilePage *>();
        return page && page->isVisible() && page->saveButton()->isEnabled();
    }, kBootMs));
    settle();
    press(page->saveButton(), [&] { return !page->saving() && page->saveButton()->isEnabled(); });
    expectFocusOn(page->saveButton());
}

// The same in a modal: its action disabled while it works, then enabled; a click elsewhere meanwhile
// keeps the focus where the user put it.
TEST_F(FocusAfterBusyTest, AModalsActionGivesTheFocusBackOnlyWhenNothingElseTookIt)
{
    auto *dialog = new ModalDialog(window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *action = new QPushButton(u"Create"_s, dialog);
    auto *after = new QLineEdit(u"0"_s, dialog);
    after->setObjectName(u"after"_s);
    column->addWidget(action);
    column->addWidget(after);
    QObject::connect(action, &QPushButton::clicked, action, [action] { action->setEnabled(false); });
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == dialog; }));

    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(after->hasSelectedText());
    action->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), action);

    QTest::mouseClick(action, Qt::LeftButton);
    after->setFocus(Qt::MouseFocusReason);
    action->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), after);
    dialog->close();
    settle();
}

} // namespace
} // namespace ravlo::test
