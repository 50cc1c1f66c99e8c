// The saved receivers search over 10,000 receivers: one keystroke in the search field, the list
// filtered and repainted; goal under 16 ms. Beside it, SavedReceiver::matches run over all of them,
// the test the page's filter stands for.
#include "data/local/database/app_database.h"
#include "core/utils/enum_names.h"
#include "domain/entities/saved_receiver.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/settings/view/receivers_page.h"
#include "presentation/widgets/synced_text_field.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "widget_bench_main.h"
#include "shipped_code_tables.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

namespace {

// The benchmark names carry this figure as text, so changing it means renaming them as well.
constexpr int kReceivers = 10000;

// Six cities and five names, so a pairing of the two comes back every 30 receivers. Arabic and
// Latin texts are mixed so that a search meets both scripts.
const QStringList kCities{u"Nasr City"_s, u"الجيزة"_s, u"أسيوط"_s, u"Alexandria"_s, u"المنصورة"_s, u"Tanta"_s};
const QStringList kNames{u"Nile Trading"_s, u"شركة النيل"_s, u"Delta Foods"_s, u"مؤسسة الأمل"_s, u"Cairo Steel"_s};

// Builds the receiver from its index alone, so the page search and the bare matches run work on
// the same 10,000 values.
SavedReceiver receiverAt(int i)
{
    SavedReceiver r;
    r.id = u"r"_s + QString::number(i);
    r.party.type = i % 3 == 0 ? PartyType::person : PartyType::business;
    // Every third receiver is a person without an id. The others get distinct nine-digit numbers,
    // such as 100000007 for i = 1.
    r.party.id = i % 3 == 0 ? QString() : QString::number(100000000 + i * 7);
    r.party.name = kNames.at(i % kNames.size()) + u' ' + QString::number(i);
    r.party.address.governate = i % 2 ? u"Cairo"_s : u"القاهرة"_s;
    r.party.address.regionCity = kCities.at(i % kCities.size());
    r.party.address.street = u"Street "_s + QString::number(i);
    r.party.address.buildingNumber = QString::number(i % 90 + 1);
    // Every fourth receiver has a number of eleven digits: i = 4 gives 01010000004.
    r.mobileNumber = i % 4 == 0 ? u"010"_s + QString::number(10000000 + i) : QString();
    return r;
}

// Writes all rows in one transaction, avoiding a commit for each. The type, tax_id and name
// columns repeat what party_json holds, so both are taken from the same receiver.
void seed(AppDatabase &database)
{
    test::runTask(database.transaction([](SqlSession &s) {
        const DateTime now = DateTime::fromMillisSinceEpoch(1700000000000);
        for (int i = 0; i < kReceivers; ++i) {
            const SavedReceiver r = receiverAt(i);
            s.execute(u"INSERT INTO saved_receivers (id, type, tax_id, name, party_json, mobile_number, created_at, "
                      "updated_at, last_used_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL)"_s,
                      {r.id, valueName(r.party.type), r.party.id, r.party.name,
                       QString::fromStdString(r.party.toJson().dump()), r.mobileNumber, now, now});
        }
        return 0;
    }));
}

// sendEvent delivers at once and leaves ownership with the caller, so the events can live on the
// stack and the key has been handled on return.
void sendKey(QWidget *to, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

void BM_ReceiversSearchKeystroke_10000(benchmark::State &state)
{
    QTemporaryDir dir;
    auto database = std::make_shared<AppDatabase>(dir.filePath(u"bench.db"_s));
    {
        // The inner block ends the page and the services before the wait for the database below.
        AppServices services(AppOverrides{.database = database,
                                          .codeTables = std::make_shared<const CodeTables>(bench::shippedCodeTables())});
        // The rows are committed before the page is built, and none of this setup is timed.
        seed(*database);
        ReceiversPage page(services);
        page.resize(1024, 800);
        page.show();
        QDeadlineTimer loading(20000);
        while (page.model()->total() != kReceivers && !loading.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The loop above also ends when its 20 seconds run out, so the count is tested again.
        if (page.model()->total() != kReceivers) {
            state.SkipWithError("the page did not show the receivers");
            return;
        }
        QWidget *edit = page.searchField()->lineEdit();
        edit->setFocus();
        // Typing a query and taking it back, one key a frame: the shown rows change with each.
        const QString typed = u"nile 1"_s;
        int step = 0;
        qint64 shown = 0;
        for (auto _ : state) {
            // Six characters make a cycle of twelve steps: 0 to 5 type them, 6 to 11 delete them,
            // and step 12 starts again from an empty field.
            const int at = step++ % (2 * int(typed.size()));
            if (at < typed.size()) {
                const QChar c = typed.at(at);
                // Qt's key codes for letters and digits equal their ASCII codes, so the offset
                // serves both: 'n' gives Key_A + 13, Key_N, and '1' gives Key_A - 16, Key_1.
                sendKey(edit, c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.toUpper().unicode() - u'A'), QString(c));
            } else {
                sendKey(edit, Qt::Key_Backspace, QString());
            }
            // repaint paints immediately, where update would leave the painting to a later event
            // outside the measured step.
            page.cards()->viewport()->repaint();
            shown += page.model()->rowCount();
        }
        state.counters["rows shown"] = benchmark::Counter(double(shown) / double(std::max(1, step)));
    }
    // Other holders may outlive the services, so events are processed until the last reference
    // goes or ten seconds pass. The temporary folder is removed only after that, when the function
    // returns.
    const std::weak_ptr<AppDatabase> held = database;
    database.reset();
    QDeadlineTimer closing(10000);
    while (!held.expired() && !closing.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
BENCHMARK(BM_ReceiversSearchKeystroke_10000)->Unit(benchmark::kMillisecond);

// SavedReceiver::matches over all 10,000, each normalising its texts anew.
void BM_SavedReceiverMatches_10000(benchmark::State &state)
{
    QList<SavedReceiver> all;
    all.reserve(kReceivers);
    for (int i = 0; i < kReceivers; ++i)
        all.append(receiverAt(i));
    // The queries take turns, so the reported time is an average over short, long and Arabic ones.
    const QStringList queries{u"n"_s, u"ni"_s, u"nile"_s, u"nile 1"_s, u"أسيوط"_s};
    int step = 0;
    for (auto _ : state) {
        const QString &query = queries.at(step++ % queries.size());
        int found = 0;
        for (const SavedReceiver &r : std::as_const(all))
            found += r.matches(query) ? 1 : 0;
        // Keeps the compiler from dropping the loop because its count is otherwise unused.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SavedReceiverMatches_10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ravlo::bench::runWidgets(argc, argv);
}
