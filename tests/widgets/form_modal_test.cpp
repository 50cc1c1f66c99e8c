/*
 * Drives form modals, the confirm and reason dialogs and the chips with synthetic clicks, keys and
 * drags, and checks what is shown and what the awaiting caller receives. The fixture's
 * showWindow() comes first, as the window's width decides between bottom sheet and dialog. Then
 * open() starts the coroutine, whose outcome collect() puts into a Pending, and points modal and
 * field at the newest modal. A test acts through those two pointers and waits for the Pending to
 * be done before it opens the next modal. The chip and screenshot tests at the end do without the
 * fixture.
 */
#include "field_fixture.h"
#include "pending_task.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/form_modal.h"
#include "screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

using test::collect;
using test::Pending;

// Counts the key presses that reach a widget after the application's filters.
class KeySpy final : public QObject
{
public:
    int presses = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Releases are left out, so one sendKey() call, a press and a release, counts as one.
        if (event->type() == QEvent::KeyPress)
            ++presses;
        // False passes the event on, so the spied widget behaves as it would without the spy.
        return false;
    }
};

// Holds the parent window and the one modal under test. Members are destroyed in reverse order, so
// the driver task goes before the window it was started on.
class FormModalTest : public ::testing::Test
{
protected:
    // Arabic and dark are both off: the tests compare English texts such as the close button's
    // tooltip.
    void SetUp() override { test::applyLook(test::Look{false, false}, &window); }
    void TearDown() override
    {
        // Whatever is still open closes with the window.
        for (auto *dialog : window.findChildren<QDialog *>())
            dialog->reject();
        // Lets what the rejected dialogs set off run while the window and the driver still exist.
        QApplication::processEvents();
        // Puts the default look back, so a test that runs later does not inherit the English one.
        test::applyLook(test::Look{}, nullptr);
    }

    // Must run before a modal is opened: a width of 599 gives the sheet, 600 the dialog.
    void showWindow(int width)
    {
        window.resize(width, 700);
        window.show();
        window.activateWindow();
        // Key and focus checks need an active window, and activation arrives asynchronously.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::scaled(5000)));
    }

    // Opens a modal holding one line edit; the primary closes it with the field's text.
    std::shared_ptr<Pending<std::optional<QString>>> open(bool withPrimary = true, bool closes = true)
    {
        // Shared with the coroutine, so the result can still be read after open() has returned.
        auto pending = std::make_shared<Pending<std::optional<QString>>>();
        // There is room for one task only: a second open() replaces the first, which should be
        // done by then.
        driver = std::make_unique<QCoro::Task<>>(collect(
            showFormModal<QString>(&window,
                                   [this, withPrimary, closes](std::function<void(QString)> close) {
                                       field = new QLineEdit;
                                       // Stays empty without a primary, which is how a test gets a
                                       // modal whose primary button is disabled.
                                       std::function<void()> primary;
                                       if (withPrimary) {
                                           primary = [this, close, closes] {
                                               // Counted before the closing, so a run that leaves
                                               // the modal open shows up too.
                                               ++primaryRuns;
                                               if (closes)
                                                   close(field->text());
                                           };
                                       }
                                       modal = new FormModal(u"Product"_s, field, u"Save"_s, primary);
                                       return modal;
                                   }),
            pending));
        // The modal has to be built and shown before its field can take the focus.
        QApplication::processEvents();
        field->setFocus();
        QApplication::processEvents();
        return pending;
    }

    // Finds the dialog by object name. One that has closed may still be a child of the window
    // until its deferred deletion, so hidden ones are passed over.
    ModalDialog *shown(const QString &name)
    {
        for (auto *dialog : window.findChildren<ModalDialog *>(name)) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Sends the events straight to the widget, through the application's filters first and then
    // the widget's own. Unlike QTest::keyClick() it can mark them as auto-repeat, which a held key
    // needs. The key carries no text, so it types nothing.
    void sendKey(QWidget *to, Qt::Key key, bool repeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(to, &release);
    }

    QWidget window;
    std::unique_ptr<QCoro::Task<>> driver;
    // Becomes null when the modal is deleted, so a test can ask whether it still exists.
    QPointer<FormModal> modal;
    QPointer<QLineEdit> field;
    // Adds up over the modals opened in one test; a new fixture starts again from 0.
    int primaryRuns = 0;
};

TEST_F(FormModalTest, BottomSheetBelow600AndDialogFrom600)
{
    struct Case { int width; bool sheet; };
    // The two widths on either side of the limit: 599 is the last sheet, 600 the first dialog.
    for (const Case c : {Case{599, true}, Case{600, false}}) {
        showWindow(c.width);
        auto pending = open();
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->compact(), c.sheet) << c.width;
        EXPECT_EQ(qobject_cast<BottomSheet *>(modal->host()) != nullptr, c.sheet) << c.width;
        EXPECT_EQ(qobject_cast<QDialog *>(modal->host()) != nullptr, !c.sheet) << c.width;
        // Only the dialog form has Cancel and the Enter hint.
        EXPECT_EQ(modal->cancelButton()->isVisibleTo(modal), !c.sheet);
        EXPECT_EQ(modal->closeButton()->toolTip(), u"Close (Esc)"_s);
        QTest::keyClicks(field, u"Tea"_s);
        // The primary hands the field's text to close(), which ends the await with "Tea".
        QTest::mouseClick(modal->primaryButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000));
        EXPECT_EQ(pending->value, std::optional<QString>(u"Tea"_s)) << c.width;
        QApplication::processEvents();
    }
}

TEST_F(FormModalTest, ClosingAnyOtherWayGivesNone)
{
    // 500 opens the sheet and 800 the dialog, so both forms are closed both ways.
    for (int width : {500, 800}) {
        showWindow(width);
        auto byButton = open();
        QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return byButton->done; }, 2000));
        // The value has two layers: the outer one says that the task delivered, the inner one is
        // the modal's answer. Dismissal gives a filled outer and an empty inner one.
        ASSERT_TRUE(byButton->value.has_value());
        EXPECT_FALSE(byButton->value->has_value()) << width;

        // A second modal on the same window; modal and field now point at it.
        auto byEsc = open();
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return byEsc->done; }, 2000));
        EXPECT_FALSE(byEsc->value->has_value()) << width;
        EXPECT_EQ(primaryRuns, 0);
    }
}

// Every way of closing but the content's own result asks the body's veto; the modal stays open
// while the body says no and closes the next time it says yes.
TEST_F(FormModalTest, ABodysVetoKeepsTheModalOpen)
{
    using Close = std::function<void()>;
    // The width picks the form that the way of closing belongs to: 800 for the dialog, 500 for the
    // sheet.
    struct Case { const char *name; int width; Close close; };
    // The actions capture the fixture and read modal and field when they run, so the list can be
    // built before any modal is open.
    const QList<Case> cases{
        {"close button", 800, [this] { QTest::mouseClick(modal->closeButton(), Qt::LeftButton); }},
        {"Cancel", 800, [this] { QTest::mouseClick(modal->cancelButton(), Qt::LeftButton); }},
        {"Esc in the dialog", 800, [this] { QTest::keyClick(field, Qt::Key_Escape); }},
        {"window's close", 800, [this] { qobject_cast<QDialog *>(modal->host())->close(); }},
        {"Esc in the sheet", 500, [this] { QTest::keyClick(field, Qt::Key_Escape); }},
        {"barrier", 500, [this] { QTest::mouseClick(modal->host(), Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"swipe down", 500, [this] {
             QWidget *panel = static_cast<BottomSheet *>(modal->host())->panel();
             // The drag has to start on the handle strip, here 8 px below the panel's top;
             // positions are in the panel's own coordinates.
             QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 8));
             QTest::mouseMove(panel, QPoint(panel->width() / 2, 60));
             QTest::mouseMove(panel, QPoint(panel->width() / 2, 300));
             QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 300));
         }},
    };
    for (const Case &c : cases) {
        showWindow(c.width);
        auto pending = open();
        ASSERT_TRUE(modal) << c.name;
        bool allow = false;
        int asked = 0;
        // Looked up from the field, as a form's body would find the modal around it. The guard
        // refers to locals of this round, so the modal must be closed before the round ends.
        FormModal::enclosing(field)->setCloseGuard([&] {
            ++asked;
            return allow;
        });
        c.close();
        QApplication::processEvents();
        // Exactly one question for one attempt: a way of closing that asked twice would give 2
        // here.
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_FALSE(pending->done) << c.name;
        EXPECT_TRUE(modal && modal->isVisible()) << c.name;
        // The same action is repeated with the guard now agreeing, which also shows that a refusal
        // does not block later attempts.
        allow = true;
        c.close();
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000)) << c.name;
        EXPECT_FALSE(pending->value->has_value()) << c.name;
        // One refusal and one consent: the second attempt asked afresh, and only once.
        EXPECT_EQ(asked, 2) << c.name;
        QApplication::processEvents();
    }
}

// A short drag of the sheet's handle springs back; only the handle strip drags.
TEST_F(FormModalTest, AShortSwipeDownLeavesTheSheetOpen)
{
    showWindow(500);
    auto pending = open();
    QWidget *panel = static_cast<BottomSheet *>(modal->host())->panel();
    const int top = panel->y();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(40, 8));
    QTest::mouseMove(panel, QPoint(40, 28));
    // Pressed at 8 and moved to 28, the panel follows the pointer by 20 px.
    EXPECT_EQ(panel->y(), top + 20);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(40, 28));
    QApplication::processEvents();
    EXPECT_EQ(panel->y(), top);
    EXPECT_FALSE(pending->done);
    // Ends the modal, so that no coroutine is left waiting when the test returns.
    modal->requestClose();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000));
}

TEST_F(FormModalTest, EnterRunsThePrimaryOnceAndPassesWhenItIsDisabled)
{
    showWindow(800);
    // No primary is given, so Enter has nothing to run and must reach the field.
    auto disabled = open(false);
    EXPECT_FALSE(modal->primaryButton()->isEnabled());
    KeySpy spy;
    // A filter on the field itself runs after those on the application: a press consumed there
    // never reaches the spy.
    field->installEventFilter(&spy);
    sendKey(field, Qt::Key_Return);
    EXPECT_EQ(spy.presses, 1); // not consumed
    EXPECT_FALSE(disabled->done);
    QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return disabled->done; }, 2000));

    // This primary runs without closing, so the repeats meet the same open modal and would be
    // counted if they acted.
    auto held = open(true, false);
    KeySpy consumed;
    field->installEventFilter(&consumed);
    // A held Enter: the first key-down acts, the repeats are consumed and do nothing.
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(field, &first);
    sendKey(field, Qt::Key_Enter, true);
    sendKey(field, Qt::Key_Enter, true);
    // Three presses were sent, one real and two repeats; only the real one ran the primary.
    EXPECT_EQ(primaryRuns, 1);
    // None of the three reached the field, not even the repeats that did nothing.
    EXPECT_EQ(consumed.presses, 0);
    QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return held->done; }, 2000));

    // Return with a closing primary; the held key above was the keypad's Enter, so both keys are
    // covered.
    auto enabled = open();
    QTest::keyClicks(field, u"Tea"_s);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return enabled->done; }, 2000));
    EXPECT_EQ(*enabled->value, std::optional<QString>(u"Tea"_s));
}

TEST_F(FormModalTest, EnterInsideACodePickerPicksWithoutSubmitting)
{
    showWindow(800);
    QPointer<CodePickerField> picker;
    QStringList picked;
    auto pending = std::make_shared<Pending<std::optional<QString>>>();
    // Built by hand rather than by open(), as the body here is a code picker instead of a line
    // edit.
    driver = std::make_unique<QCoro::Task<>>(collect(
        showFormModal<QString>(&window,
                               [&](std::function<void(QString)> close) {
                                   picker = new CodePickerField(QString(), test::shippedCodeTables().unitTypes(),
                                                                u"Unit"_s);
                                   QObject::connect(picker, &CodePickerField::changed, picker,
                                                    [&picked](const QString &code) { picked << code; });
                                   // A wrongly submitted form would show twice: in the count and
                                   // in the finished task.
                                   modal = new FormModal(u"Product"_s, picker, u"Save"_s, [this, close] {
                                       ++primaryRuns;
                                       close(QString());
                                   });
                                   return modal;
                               }),
        pending));
    QApplication::processEvents();
    picker->lineEdit()->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(picker->lineEdit(), u"e"_s);
    ASSERT_TRUE(picker->optionsShown());
    // Read while the list is still open. Entries count from 0 and the first starts out
    // highlighted, so one Down leads to entry 1.
    const QString second = picker->options()->entry(1).code;
    QTest::keyClick(picker->lineEdit(), Qt::Key_Down);
    QTest::keyClick(picker->lineEdit(), Qt::Key_Return);
    // With nothing picked the index is -1, for which value() gives a default string instead of
    // reading out of range.
    EXPECT_EQ(picked.value(picked.size() - 1), second);
    EXPECT_EQ(primaryRuns, 0);
    EXPECT_FALSE(pending->done);
    QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000));
}

TEST_F(FormModalTest, ConfirmDialogIsTrueOnlyWhenConfirmed)
{
    showWindow(800);
    enum class Answer { confirm, cancel, escape, closed };
    for (Answer answer : {Answer::confirm, Answer::cancel, Answer::escape, Answer::closed}) {
        auto pending = std::make_shared<Pending<bool>>();
        // The task is kept in a local, so the coroutine lives until its answer has been checked.
        auto task = collect(confirmDialog(&window, u"Delete the draft?"_s, u"Delete"_s, u"Delete"_s, true), pending);
        QApplication::processEvents();
        auto *dialog = shown(u"confirmDialog"_s);
        ASSERT_NE(dialog, nullptr);
        switch (answer) {
        case Answer::confirm: QTest::mouseClick(dialog->findChild<QPushButton *>(u"action"_s), Qt::LeftButton); break;
        case Answer::cancel: QTest::mouseClick(dialog->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton); break;
        case Answer::escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
        case Answer::closed: dialog->close(); break;
        }
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000));
        // Cancel, Esc and the window's close must each deliver false, not leave the caller
        // waiting.
        EXPECT_EQ(*pending->value, answer == Answer::confirm);
        QApplication::processEvents();
        // A deleteLater() made outside a running event loop is not carried out by processEvents(),
        // so the old dialog is removed here before the next round looks for its own.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FormModalTest, ReasonDialogTrimsAndRefusesWhiteSpace)
{
    showWindow(800);
    // A preset of -1 means that none is clicked; otherwise it is the index of the preset button,
    // so 1 is "Duplicate".
    struct Case { const char *name; QString typed; int preset; bool enabled; std::optional<QString> result; };
    const Case cases[] = {
        {"spaces only", u"    "_s, -1, false, std::nullopt},
        {"trimmed", u"  wrong buyer  "_s, -1, true, u"wrong buyer"_s},
        {"preset replaces typed", u"typed"_s, 1, true, u"Duplicate"_s},
    };
    for (const Case &c : cases) {
        auto pending = std::make_shared<Pending<std::optional<QString>>>();
        auto task = collect(reasonDialog(&window, u"Why?"_s, u"Cancel document"_s, {u"Wrong amount"_s, u"Duplicate"_s},
                                         u"Cancel the document"_s),
                            pending);
        QApplication::processEvents();
        auto *dialog = shown(u"reasonDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto *reason = dialog->findChild<QPlainTextEdit *>(u"reason"_s);
        auto *action = dialog->findChild<QPushButton *>(u"action"_s);
        // An empty reason cannot be sent, whatever the case goes on to type.
        EXPECT_FALSE(action->isEnabled());
        QTest::keyClicks(reason, c.typed);
        if (c.preset >= 0)
            QTest::mouseClick(dialog->findChildren<QPushButton *>(u"preset"_s).at(c.preset), Qt::LeftButton);
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.name;
        // A disabled action cannot end the dialog, so the case of spaces only is rejected instead
        // and gives no reason.
        if (c.enabled)
            QTest::mouseClick(action, Qt::LeftButton);
        else
            dialog->reject();
        ASSERT_TRUE(test::waitUntil([&] { return pending->done; }, 2000));
        EXPECT_EQ(*pending->value, c.result) << c.name;
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(ModalChipTest, MonospaceChipsReadLeftToRightAndShrinkToTheirLabel)
{
    // The default look is right-to-left, so a left-to-right chip can only have got its direction
    // from being monospace.
    test::applyLook(test::Look{}, nullptr);
    ModalChip mono(u"EG-123"_s, std::nullopt, true);
    ModalChip dotted(u"مشروبات"_s, argb(0xFF2BD4A4));
    EXPECT_EQ(mono.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(dotted.layoutDirection(), Qt::RightToLeft);
    // The same text with and without a colour: the label's width cancels out, leaving the 14 px
    // that the colour adds.
    EXPECT_EQ(dotted.sizeHint().width() - ModalChip(u"مشروبات"_s).sizeHint().width(), 14);
    EXPECT_EQ(mono.sizeHint().height(), 24);
}

TEST(FormModalScreens, Screenshots)
{
    for (bool compact : {false, true}) {
        // The builder makes a new modal on each call and holds only a copy of the flag, so it can
        // be called repeatedly.
        test::saveScreenshots(compact ? u"form-modal-sheet"_s : u"form-modal-dialog"_s, compact ? QSize(420, 420) : QSize(560, 420), [compact] {
            auto *body = new QWidget;
            auto *layout = new QVBoxLayout(body);
            layout->addWidget(new QLabel(u"Name · الاسم"_s));
            layout->addWidget(new QLineEdit(u"Green tea"_s));
            auto *chips = new QHBoxLayout;
            chips->addWidget(new ModalChip(u"EG-44"_s, std::nullopt, true));
            chips->addWidget(new ModalChip(u"Drinks · مشروبات"_s, argb(0xFF2BD4A4)));
            chips->addWidget(new ModalChip(u"Hidden"_s, std::nullopt, false, true));
            // Takes up the spare width, so the chips are not stretched across the header.
            chips->addStretch(1);
            auto *header = new QWidget;
            header->setLayout(chips);
            // The primary does nothing but must be there: without one the button would be drawn
            // disabled.
            auto modal = std::make_unique<FormModal>(u"Green tea"_s, body, u"Save"_s, [] {}, header,
                                                     new QPushButton(u"Delete"_s));
            // Set by hand, as showFormModal() is not used here to choose the form from a window's
            // width.
            modal->setCompact(compact);
            return modal;
        });
    }
}

} // namespace
} // namespace ravlo
