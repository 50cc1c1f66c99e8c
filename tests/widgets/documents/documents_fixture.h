/*
 * Boots the window against a fake authority and gives tests of the documents screen the means to
 * script search replies and to read the screen's state. SetUp prepares the limiter clock, the
 * credentials and the search route, then boots and saves a connection; a test usually sets
 * `script`, calls show() and waits with waitIdle(). Each search reaches answer(), which asks the
 * script or, without one, returns an empty last page. Doc, docs() and page() build the replies in
 * the authority's JSON form.
 */
#pragma once

#include "../booted_window.h"
#include "data/remote/rate_limiter.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/documents/view/documents_screen.h"
#include "presentation/widgets/message_host.h"
#include "support/fake_authority.h"
#include "support/fake_invoicing_api.h"
#include "support/time_scale.h"

#include <QDir>

namespace ravlo::test {

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

// One document as the authority lists it.
struct Doc
{
    QString uuid;
    // Empty by default, and summary() leaves empty optional fields out of the JSON, so a test can
    // give a uuid alone and get a listed document without an internal id.
    QString internalId = {};
    QString issuerId = u"100200300"_s;
    QString issuerName = u"Seller Co"_s;
    QString receiverId = u"200300400"_s;
    QString receiverName = u"Buyer Co"_s;
    QString status = u"Valid"_s;
    QString typeName = u"i"_s;
    QString publicUrl = {};
    bool cancelRequested = false;
};

// The documents screen in the booted window, connected to the fake authority, whose search
// answers with `pages` in turn (the last one again after).
class DocumentsFixture : public BootedWindow
{
protected:
    void SetUp() override
    {
        // The authority's limits (one search per 2 s, one PDF per 5 s) pass at once in the
        // limiters' own time.
        limiterTime->setAutoAdvance(true);
        // Set before boot so that the services start with these limiters. The clock is captured as
        // a shared pointer of its own, so each registry made here runs on the same manual time.
        entries = [time = limiterTime](AppServices &s) {
            return std::vector<Override>{s.data.rateLimitersProvider.overrideWith(std::make_shared<RateLimiterRegistry>(time))};
        };
        // The same pair that connectTo() saves; with others the fake authority would not know the
        // client.
        authority.setClientCredentials(u"id"_s, u"secret"_s);
        // The handler looks at `script` when a request arrives, so a test can set or change it
        // after SetUp.
        authority.route(u"GET"_s, u"/api/v1\\.0/documents/search"_s, [this](const RecordedRequest &r) { return answer(r); });
        boot(false);
        connectTo();
    }

    void connectTo()
    {
        auto repository = c().read(services().data.connectionRepositoryProvider);
        const QUrl url(authority.url());
        runTask(repository->save(ConnectionConfig{EtaEnvironment::testing(url, url), {u"id"_s, u"secret"_s}, std::nullopt}));
        // The saved connection is read afresh only after the provider is invalidated. The router
        // is refreshed once it has loaded, so that routes are judged with the connection in place.
        c().invalidate(services().data.connectionProvider);
        loaded(services().data.connectionProvider);
        router().refresh();
        settle();
    }

    FakeReply answer(const RecordedRequest &r)
    {
        // The script also gets the number of recorded searches, so that one function can answer
        // the first page and later pages differently.
        if (script)
            return script(r, int(searches().size()));
        return FakeReply::json(200, Json{{"result", Json::array()}, {"metadata", {{"continuationToken", "EndofResultSet"}}}});
    }

    static Json summary(const Doc &d)
    {
        Json j{{"uuid", d.uuid.toStdString()},
               {"typeName", d.typeName.toStdString()},
               {"issuerId", d.issuerId.toStdString()},
               {"receiverId", d.receiverId.toStdString()},
               {"status", d.status.toStdString()},
               {"dateTimeIssued", "2024-03-01T10:00:00Z"},
               {"dateTimeReceived", "2024-03-01T10:05:00Z"},
               {"total", 1140.5}};
        // Optional keys are left out when empty, so the client meets a missing field rather than
        // an empty string.
        if (!d.internalId.isEmpty())
            j["internalId"] = d.internalId.toStdString();
        if (!d.issuerName.isEmpty())
            j["issuerName"] = d.issuerName.toStdString();
        if (!d.receiverName.isEmpty())
            j["receiverName"] = d.receiverName.toStdString();
        if (!d.publicUrl.isEmpty())
            j["publicUrl"] = d.publicUrl.toStdString();
        if (d.cancelRequested)
            j["cancelRequestDate"] = "2024-03-02T10:00:00Z";
        return j;
    }

    // The default token ends the list; another token tells the client that a further page can be
    // asked for.
    static FakeReply page(const QList<Doc> &docs, const QString &token = u"EndofResultSet"_s)
    {
        Json result = Json::array();
        for (const Doc &d : docs)
            result.push_back(summary(d));
        return FakeReply::json(200, Json{{"result", result}, {"metadata", {{"continuationToken", token.toStdString()}}}});
    }

    // n documents named A<from>… with internal ids INV-<i>.
    static QList<Doc> docs(int n, int from = 0)
    {
        // docs(2, 5) gives A5 and A6 with INV-5 and INV-6. For a second page, pass the size of the
        // first as `from`, or the uuids repeat.
        QList<Doc> out;
        for (int i = from; i < from + n; ++i)
            out.append(Doc{.uuid = u"A"_s + QString::number(i), .internalId = u"INV-"_s + QString::number(i)});
        return out;
    }

    QList<RecordedRequest> searches() const { return authority.requests(u"/api/v1.0/documents/search"_s); }
    QList<RecordedRequest> statePuts() const { return authority.requestsUnder(u"/api/v1.0/documents/state/"_s); }

    DocumentsScreen *show(const QString &location = AppRoutes::documents)
    {
        router().go(location);
        settle();
        auto *screen = qobject_cast<DocumentsScreen *>(shell()->sections()->activePage());
        // Records a failure but still returns null when another page is active, because a gtest
        // ASSERT can't be used in a function that returns a value.
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    bool idle()
    {
        // A further page being fetched counts as busy too. No value and no loading counts as idle,
        // so a first load that failed also ends the wait.
        const auto s = c().read(services().documents.documentsProvider);
        return !s.isLoading() && (!s.value || !s.value->loadingMore);
    }
    void waitIdle() { EXPECT_TRUE(test::waitUntil([&] { return idle(); }, kBootMs)); }
    std::optional<DocumentsState> value() { return c().read(services().documents.documentsProvider).value; }
    QString message() { return window->messages()->currentText().value_or(QString()); }

    void save(const QString &name)
    {
        // Does nothing unless the environment variable names a folder, so ordinary runs write no
        // pictures.
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            settle();
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }

    template<typename W = QWidget>
    W *visibleNamed(const QString &name)
    {
        // The search goes through the whole widget tree, where hidden pages may hold the same
        // name, so the first visible match is taken; null if there is none.
        for (W *w : window->findChildren<W *>(name)) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }

    std::shared_ptr<ManualTimeSource> limiterTime = std::make_shared<ManualTimeSource>();
    std::function<FakeReply(const RecordedRequest &, int)> script;
    // Must stay above `api`, which is built from it: members are initialised in the order of
    // declaration.
    FakeAuthority authority;
    FakeInvoicingApi api{authority};
};

} // namespace ravlo::test
