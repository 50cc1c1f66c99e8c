#include "data/local/database/app_database.h"
#include "data/local/in_memory_secure_store.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"
#include "presentation/app/window/app_start.h"
#include "presentation/features/invoice_editor/invoice_editor_controller.h"
#include "presentation/features/invoice_editor/view/invoice_editor_screen.h"
#include "support/run_task.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using ravlo::test::runTask;

namespace ravlo {
namespace {

constexpr int kQuitSlowMs = 20000;
const QString childFlag = u"RAVLO_QUIT_CHILD"_s;
const QString lastEdit = u"PO-LAST-EDIT"_s;

// The child's side: the application started and stopped as main does it, over the data folder
// the parent gave it. It saves a connection, opens a new invoice, edits it and closes the window
// at once, well before the autosave would write.
TEST(AppQuitChild, EditsAndQuitsAtOnce)
{
    if (!qEnvironmentVariableIsSet(childFlag.toUtf8().constData()))
        GTEST_SKIP() << "run in a child process by AppQuitTest";
    RunningApp running;
    detach(startApp(&running, AppOverrides{.secureStore = std::make_shared<InMemorySecureStore>()}), Logger::get(u"main"));
    EXPECT_TRUE(test::waitUntil([&] { return bool(running.window && running.host && running.host->services()); }, kQuitSlowMs));
    AppServices &services = *running.host->services();
    auto &container = services.container();
    // Nobody listens on this port: the background work that calls the authority fails at once.
    const QUrl nowhere(u"http://127.0.0.1:9"_s);
    runTask(container.read(services.data.connectionRepositoryProvider)
                ->save(ConnectionConfig{EtaEnvironment::testing(nowhere, nowhere), {u"id"_s, u"secret"_s}, {}}));
    container.invalidate(services.data.connectionProvider);
    auto router = container.read(services.shell.routerProvider);
    EXPECT_TRUE(test::waitUntil([&] { return (router->location()) == (AppRoutes::dashboard); }, kQuitSlowMs));
    router->go(AppRoutes::newDocument());
    InvoiceEditorScreen *editor = nullptr;
    EXPECT_TRUE(test::waitUntil([&] { return bool((editor = running.window->findChild<InvoiceEditorScreen *>()) && editor->loaded()); }, kQuitSlowMs));
    auto controller = container.read(services.editors.invoiceEditorProvider(editor->args()).holder());
    controller->edit([](InvoiceDraft d) {
        d.purchaseOrderReference = lastEdit;
        return d;
    });
    controller.reset();
    // Closing the last window ends the event loop, as the user's click does.
    QTimer::singleShot(0, running.window.get(), &QWidget::close);
    QApplication::exec();
    stopApp(&running);
    std::printf("stopped\n");
    std::fflush(stdout);
}

// An edit made just before the window closes is in the file when the program has ended, and the
// file carries no journal of an unfinished write (which the next start would roll back).
TEST(AppQuitTest, TheLastEditIsWrittenBeforeTheProgramEnds)
{
    if (qEnvironmentVariableIsSet(childFlag.toUtf8().constData()))
        GTEST_SKIP();
    QTemporaryDir data;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childFlag, u"1"_s);
    env.insert(u"XDG_DATA_HOME"_s, data.path());
    env.insert(u"XDG_CONFIG_HOME"_s, data.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=AppQuitChild.*"_s});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains(u"stopped"_s)) << output.toStdString();

    QDirIterator found(data.path(), {u"ravlo.sqlite"_s}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(found.hasNext()) << "no database in the child's data folder";
    const QString file = found.next();
    EXPECT_FALSE(QFile::exists(file + u"-journal"_s)) << "a write was cut off";
    AppDatabase database(file);
    const QList<QString> drafts = runTask(
        database.select(u"SELECT payload FROM drafts"_s, {}, [](const SqlRow &row) { return row.text(0); }));
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_TRUE(drafts.first().contains(lastEdit)) << drafts.first().toStdString();
}

} // namespace
} // namespace ravlo
