#include "booted_window.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/features/invoices/view/invoices_screen.h"
#include "presentation/layout/window_size.h"
#include "presentation/widgets/staged_form.h"
#include "presentation/widgets/staged_form_page.h"
#include "support/time_scale.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// The booted window on a real X server (xvfb-run, QT_QPA_PLATFORM=xcb), where a resize is a
// request the server answers later and focus follows the server's input focus. Offscreen runs
// skip these tests.
class RealWindowTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb";
    }

    // Asks the server for the width and waits until the window has it and has laid itself out.
    bool resizeTo(int width)
    {
        window->resize(width, 800);
        if (!test::waitUntil([&] { return window->width() == width && window->height() == 800; }, kBootMs))
            return false;
        settle();
        return true;
    }

    // The fields of the page that show at least part of themselves.
    static QList<QWidget *> shownFields(QWidget *page)
    {
        QList<QWidget *> fields;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            const bool field = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                               qobject_cast<QTextEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                               qobject_cast<QAbstractSpinBox *>(w);
            if (field && w->isVisible() && !w->visibleRegion().isEmpty())
                fields << w;
        }
        return fields;
    }
};

// A new invoice in the simple layout, on each stage, the window dragged across the widths of the
// three classes and back: the frame and the staged form take the layout of their width, no shown
// field is cut at the window's sides, and the field the user clicked keeps the focus.
TEST_F(RealWindowTest, TheNewInvoiceFollowsTheWindowAcrossItsWidthsOnEveryStage)
{
    boot(true);
    ASSERT_TRUE(test::waitUntil([&] { return router().location() == u"/dashboard"_s; }, kBootMs));
    auto modes = c().read(services().settings.editorModeProvider(EditorKind::invoice).holder());
    loaded(services().settings.editorModeProvider(EditorKind::invoice));
    runTask(modes->set(EditorMode::simple));
    ASSERT_TRUE(resizeTo(1280));
    router().go(AppRoutes::newDocument());
    settle();
    auto *editor = qobject_cast<InvoiceEditorScreen *>(shell()->sections()->activePage());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(test::waitUntil([editor] { return editor->loaded(); }, kBootMs));
    ASSERT_TRUE(editor->simpleLayout());
    StagedForm *form = editor->stagedForm();
    ASSERT_NE(form, nullptr);

    const QList<int> widths{500, 600, 840, 1024, 1400, 1024, 840, 600, 500};
    const QRect desktop = window->screen()->geometry();
    const QStringList stages = editor->formController()->stageIds();
    ASSERT_FALSE(stages.isEmpty());
    for (const QString &stage : stages) {
        editor->formController()->goTo(stage);
        EXPECT_TRUE(test::waitUntil([&] { return form->transition().state() == QAbstractAnimation::Stopped; }, kBootMs));
        settle();
        StagePage *page = form->page(stage);
        ASSERT_NE(page, nullptr) << stage.toStdString();

        // A stage that shows only its "add" button opens its fields first, as the user would.
        if (page->placeholderShown() && page->placeholderButton()) {
            QTest::mouseClick(page->placeholderButton(), Qt::LeftButton);
            settle();
        }
        // The user clicks the stage's first text field, when it has one.
        QPointer<QLineEdit> clicked;
        for (QWidget *w : shownFields(page)) {
            auto *edit = qobject_cast<QLineEdit *>(w);
            if (edit && edit->isEnabled() && !edit->isReadOnly() && edit->focusPolicy() & Qt::ClickFocus) {
                clicked = edit;
                break;
            }
        }
        if (clicked) {
            QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->rect().center());
            EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == clicked; }, kBootMs)) << stage.toStdString();
        }

        for (int width : widths) {
            const std::string where = stage.toStdString() + " at " + std::to_string(width) + " px";
            ASSERT_TRUE(resizeTo(width)) << where << ": the server never gave the window its width";
            EXPECT_TRUE(desktop.contains(window->geometry())) << where << ": the window leaves the screen";
            EXPECT_EQ(shell()->chrome(), WindowSize::of(qreal(width))) << where;
            EXPECT_TRUE(test::waitUntil([&] { return form->layoutKind() == StagedForm::layoutFor(form->width()); }, kBootMs))
                << where << ": the staged form's layout is not the one of its width " << form->width();
            EXPECT_EQ(editor->formController()->current(), stage) << where;

            for (QWidget *field : shownFields(page)) {
                const QRect inWindow(field->mapTo(window.get(), QPoint(0, 0)), field->size());
                EXPECT_GE(inWindow.left(), 0) << where << ": " << field->metaObject()->className() << " "
                                              << field->objectName().toStdString() << " starts off the window";
                EXPECT_LE(inWindow.right(), window->width() - 1)
                    << where << ": " << field->metaObject()->className() << " " << field->objectName().toStdString()
                    << " ends off the window";
                EXPECT_EQ(field->visibleRegion().boundingRect().width(), field->width())
                    << where << ": " << field->metaObject()->className() << " " << field->objectName().toStdString()
                    << " is cut at its sides";
            }

            if (clicked) {
                EXPECT_TRUE(window->isActiveWindow()) << where;
                EXPECT_EQ(QApplication::focusWidget(), clicked.data()) << where << ": the clicked field lost the focus";
            }
        }
    }
}

// "New document" opens its menu under itself from its start edge, in both directions, so that
// the menu covers nothing beside the button.
TEST_F(RealWindowTest, TheNewDocumentMenuOpensUnderTheButtonFromItsStartEdge)
{
    boot(true);
    ASSERT_FALSE(HasFatalFailure());
    // On a real screen, which the menus fit in (the offscreen one would push them back in).
    for (const bool arabic : {true, false}) {
        useLook(Look{arabic, false});
        router().go(AppRoutes::invoices);
        settle();
        auto *s = qobject_cast<InvoicesScreen *>(shell()->sections()->activePage());
        ASSERT_NE(s, nullptr);
        QPushButton *button = s->newDocumentButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QMenu *menu = s->newDocumentMenu();
        ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }, 2000)) << arabic;
        const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect opened = menu->geometry();
        EXPECT_EQ(opened.top(), at.bottom() + 1) << arabic;
        // Arabic: it grows leftwards from the button's right edge; English: rightwards from its left.
        EXPECT_EQ(arabic ? opened.right() : opened.left(), arabic ? at.right() : at.left()) << arabic;
        menu->close();
        settle();
    }
}

} // namespace
} // namespace ravlo::test
