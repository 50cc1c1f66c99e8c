#include "presentation/app/router/app_routes.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/invoice_editor/view/professional_page.h"
#include "presentation/features/invoice_editor/view/submit_button.h"
#include "presentation/widgets/message_host.h"
#include "widgets/booted_window.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QDir>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// The invoice editor as a user opens it: in the booted window, through the router.
class BootedEditorTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        boot(true);
        EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (u"/dashboard"_s); }, kBootMs));
        id = storeDraft([](InvoiceDraft &d) {
            LineDraft second = d.lines.first();
            second.id = u"L2"_s;
            second.description = u"صندوق كرتون"_s;
            second.quantity = Decimal(3);
            d.lines.append(second);
        });
    }

    void setMode(EditorMode mode)
    {
        auto modes = c().read(services().settings.editorModeProvider(EditorKind::invoice).holder());
        loaded(services().settings.editorModeProvider(EditorKind::invoice));
        runTask(modes->set(mode));
        settle();
    }

    // Opens the draft's editor, built anew (leaving it first drops the one open).
    InvoiceEditorScreen *open()
    {
        router().go(AppRoutes::invoices);
        settle();
        QTest::qWait(1); // the dropped page goes
        router().go(AppRoutes::draft(id));
        settle();
        auto *screen = qobject_cast<InvoiceEditorScreen *>(shell()->sections()->activePage());
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_TRUE(test::waitUntil([screen] { return screen->loaded(); }, kBootMs));
            QTest::qWait(300); // the page's transitions
        }
        return screen;
    }

    InvoiceEditorScreen *screen() { return qobject_cast<InvoiceEditorScreen *>(shell()->sections()->activePage()); }

    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    QString id;
};

const Look kEditorLooks[] = {{true, false}, {true, true}, {false, false}, {false, true}};

QString modeName(EditorMode mode) { return mode == EditorMode::simple ? u"simple"_s : u"pro"_s; }

// Every label of the editor reads against what it is drawn on, in each look and width, with the
// screen built in that look as the user opens it (no theme applied again by the test).
TEST_F(BootedEditorTest, EveryLabelReadsInEveryLook)
{
    for (EditorMode mode : {EditorMode::simple, EditorMode::professional}) {
        setMode(mode);
        for (const Look &look : kEditorLooks) {
            useLook(look);
            for (int width : {500, 900, 1280, 1440}) {
                resize(width, 800);
                open();
                const QString where = u"%1 %2 %3"_s.arg(modeName(mode), look.suffix()).arg(width);
                const QImage image = window->grab().toImage();
                for (const DrawnLabel &d : drawnLabels(window.get(), image)) {
                    EXPECT_GE(d.inkRatio, 4.5) << where.toStdString() << ": \"" << d.text.toStdString() << "\" "
                                               << d.ink.name().toStdString() << " on " << d.background.name().toStdString();
                    EXPECT_GE(d.drawnRatio, 3.0) << where.toStdString() << ": \"" << d.text.toStdString() << "\" drawn "
                                                 << d.drawn.name().toStdString() << " on " << d.background.name().toStdString();
                }
                save(u"booted-editor-%1-%2-%3"_s.arg(modeName(mode)).arg(width).arg(look.suffix()));
            }
        }
    }
}

// "Make a copy" from the documents while the last copy is still open in the invoices section:
// every copy is a new draft with its own editor, and going back to the section shows the copy as
// it was left.
TEST_F(BootedEditorTest, EveryMakeACopyIsANewDraft)
{
    const auto copyOpened = [this]() -> std::pair<QPointer<InvoiceEditorScreen>, QString> {
        QPointer<InvoiceEditorScreen> shown = screen();
        EXPECT_TRUE(shown);
        if (!shown)
            return {};
        EXPECT_TRUE(test::waitUntil([shown] { return shown->loaded(); }, kBootMs));
        auto editor = c().read(services().editors.invoiceEditorProvider(shown->args()).holder());
        const EditorState *state = editor->current();
        EXPECT_TRUE(state);
        return {shown, state ? state->draft.id : QString()};
    };
    router().go(AppRoutes::documents);
    settle();
    router().go(AppRoutes::copyDraft(id));
    settle();
    const auto [first, firstDraft] = copyOpened();
    ASSERT_TRUE(first);
    EXPECT_NE(firstDraft, id);

    router().goSection(3);
    settle();
    router().goSection(1);
    settle();
    EXPECT_EQ(screen(), first.data());

    router().goSection(3);
    settle();
    router().go(AppRoutes::copyDraft(id));
    settle();
    QTest::qWait(1); // the dropped page goes
    const auto [second, secondDraft] = copyOpened();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_NE(secondDraft, firstDraft);
    EXPECT_NE(secondDraft, id);
    EXPECT_FALSE(first);
}

// The step keys work as soon as the editor is open, before any field was clicked.
TEST_F(BootedEditorTest, StepKeysWorkBeforeAFieldIsClicked)
{
    setMode(EditorMode::simple);
    resize(1280, 800);
    InvoiceEditorScreen *editor = open();
    ASSERT_NE(editor, nullptr);
    const std::optional<QString> first = editor->formController()->current();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_PageDown, Qt::ControlModifier);
    settle();
    EXPECT_NE(editor->formController()->current(), first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    settle();
    EXPECT_EQ(editor->formController()->current(), first);
}

// A message stands above the editor's footer (its total and actions), in both layouts and at
// every width, instead of covering it.
TEST_F(BootedEditorTest, MessagesStandAboveTheFooter)
{
    for (EditorMode mode : {EditorMode::simple, EditorMode::professional}) {
        setMode(mode);
        for (int width : {500, 900, 1280}) {
            resize(width, 800);
            InvoiceEditorScreen *editor = open();
            ASSERT_NE(editor, nullptr);
            showMessage(editor, u"Draft saved"_s);
            settle();
            const QWidget *toast = window->messages();
            ASSERT_TRUE(toast->isVisible());
            const QRect shown(toast->mapTo(window.get(), QPoint(0, 0)), toast->size());
            QList<const QWidget *> covered{static_cast<const QWidget *>(editor->footerTotal()),
                                           static_cast<const QWidget *>(editor->footerSubmit())};
            if (editor->professionalPage())
                covered << editor->professionalPage()->findChildren<RunningTotal *>().value(0);
            for (const QWidget *w : covered) {
                if (!w || !w->isVisible())
                    continue;
                const QRect at(w->mapTo(window.get(), QPoint(0, 0)), w->size());
                EXPECT_FALSE(shown.intersects(at)) << modeName(mode).toStdString() << " " << width;
            }
            window->messages()->dismiss();
        }
    }
}

// Switching language and theme with the editor open shows what the editor built fresh in the new
// look shows: the same texts, fonts and colours.
TEST_F(BootedEditorTest, LiveSwitchMatchesAFreshBuild)
{
    resize(1280, 800);
    for (EditorMode mode : {EditorMode::simple, EditorMode::professional}) {
        setMode(mode);
        const std::pair<Look, Look> switches[] = {{{true, false}, {false, true}}, {{false, true}, {true, false}},
                                                   {{true, true}, {false, false}}};
        for (const auto &[from, to] : switches) {
            useLook(from);
            open();
            useLook(to);
            QTest::qWait(300);
            const QStringList live = visibleTexts(screen());
            save(u"booted-editor-%1-live-%2"_s.arg(modeName(mode), to.suffix()));
            open();
            const QStringList fresh = visibleTexts(screen());
            save(u"booted-editor-%1-fresh-%2"_s.arg(modeName(mode), to.suffix()));
            EXPECT_EQ(textDifferences(live, fresh), std::string())
                << modeName(mode).toStdString() << " " << from.suffix().toStdString() << " to " << to.suffix().toStdString();
        }
    }
}

} // namespace
} // namespace ravlo::test
