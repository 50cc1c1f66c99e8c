// Dragging the settings divider with the issuer profile page of 20 branches open beside the list:
// one frame is the divider moved by a few pixels, the panes laid out again and the window
// repainted; goal under 16 ms per frame. The page sits in a grouped scope as the settings screen
// hosts it (flat rows); argument 0 hosts it bare, its cards drawn as shadowed cards, for comparison.
#include "data/local/database/app_database.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/settings/view/issuer_profile_page.h"
#include "presentation/layout/master_detail.h"
#include "presentation/widgets/display_components.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "widget_bench_main.h"
#include "shipped_code_tables.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kBranches = 20;

void BM_DragDivider_IssuerPage20Branches(benchmark::State &state)
{
    QTemporaryDir dir;
    auto database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
    {
        AppServices services(AppOverrides{.database = database,
                                          .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables())});
        Container &c = services.container();
        auto controller = c.read(services.settings.issuerProfileProvider.holder());
        QDeadlineTimer loading(10000);
        while (c.read(services.settings.issuerProfileProvider).isLoading() && !loading.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        IssuerProfile profile;
        profile.rin = u"123456789"_s;
        profile.name = u"Nile Trading"_s;
        for (int i = 0; i < kBranches; ++i) {
            AddressDraft address;
            address.governate = u"Cairo"_s;
            address.regionCity = u"Nasr City"_s;
            address.street = u"Street "_s + QString::number(i);
            address.buildingNumber = QString::number(i + 1);
            profile.branches.append(IssuerBranch{QString::number(i), u"Branch "_s + QString::number(i), address});
        }
        test::runTask(controller->save(profile));

        MasterDetail::forgetAllWidths();
        auto *list = new QWidget;
        MasterDetail window(list, new QWidget, {u"settings"_s, 264, 240, 360});
        auto *page = new IssuerProfilePage(services);
        auto *scope = new QWidget;
        SectionFlags::setGrouped(scope, state.range(0) != 0);
        auto *scopeLayout = new QVBoxLayout(scope);
        scopeLayout->setContentsMargins(0, 0, 0, 0);
        page->setParent(scope);
        scopeLayout->addWidget(page);
        window.setDetailPane(scope);
        window.setShowDetail(true);
        window.resize(1280, 800);
        window.show();
        QDeadlineTimer shown(10000);
        while ((!page->working() || page->branchEditors().size() != kBranches) && !shown.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (page->branchEditors().size() != kBranches) {
            state.SkipWithError("the page did not show its branches");
            return;
        }
        int step = 0;
        for (auto _ : state) {
            // Back and forth across 160 px, as a hand drags.
            window.dragBy((step++ / 20) % 2 == 0 ? 8 : -8);
            QCoreApplication::processEvents();
            window.repaint();
        }
    }
    const std::weak_ptr<AppDatabase> held = database;
    database.reset();
    QDeadlineTimer closing(10000);
    while (!held.expired() && !closing.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
BENCHMARK(BM_DragDivider_IssuerPage20Branches)->ArgName("grouped")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
