/*
 * Hosts four settings pages one at a time and checks what they show against what reaches the
 * key-value store, the log ring and the cache tables. A test loads the providers it needs, hosts
 * its page, then clicks or saves through a provider's holder and reads back the label, the stored
 * JSON or the row counts. Work begun by a click ends on the event loop, so an expected change is
 * polled for with waitUntil. A check that nothing was written has no event to wait for and follows
 * a single processEvents.
 */
#include "widgets/setup/page_fixture.h"

#include "core/logging/log_buffer.h"
#include "data/sync/cloud_sync_controller.h"
#include "presentation/features/cloud_sync/view/cloud_sync_panel.h"
#include "presentation/features/settings/view/app_pages.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"
#include "support/fake_cloud.h"
#include "support/softhsm_token.h"
#include "support/time_scale.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class AppPagesTest : public PageFixture
{
protected:
    // The provider is loaded before its holder saves, and the events are processed afterwards so
    // that an open page can react before the next check.
    void setMethod(SigningMethod method)
    {
        loaded(services->settings.signingMethodProvider);
        runTask(c().read(services->settings.signingMethodProvider.holder())->save(method));
        QApplication::processEvents();
    }
};

// Which signer is in force, in the card's one line.
TEST_F(AppPagesTest, TheSignerCardNamesTheSignerInForce)
{
    auto *page = host(new ConnectionPage(*services));
    // Without a cloud account the token signs; none is configured yet.
    EXPECT_TRUE(test::waitUntil([&] { return (page->signerText()->text()) == (u"Not configured — version 1.0 documents can't be submitted."_s); }, 20000));
    // The sync panel stays hidden as long as there is no cloud account; it is expected again at
    // the end, once one exists.
    EXPECT_FALSE(page->syncPanel()->isVisible());
    setMethod(SigningMethod::token);
    loaded(services->settings.signingSettingsProvider);
    // A copy of the whole settings with one field changed: the save takes the complete object, so
    // the other fields must be carried along.
    SigningSettings settings = *c().read(services->settings.signingSettingsProvider).value;
    settings.libraryPath = QString::fromLatin1(SoftHsmToken::libraryPath);
    runTask(c().read(services->settings.signingSettingsProvider.holder())->save(settings));
    EXPECT_TRUE(test::waitUntil([&] { return bool(page->signerText()->text().startsWith(u"Ready: "_s)); }, 20000));
    EXPECT_FALSE(page->signerText()->text().contains(u"Cloud"_s));
    // With a cloud account whose company names no signer station: the remote signer, unnamed.
    FakeCloud cloud;
    const Json account{{"serviceUrl", cloud.url().toStdString()}, {"credential", cloud.credential().toStdString()},
                       {"deviceId", "device-a"}};
    // The account goes straight into the secret store, which the account provider does not notice.
    // Without the invalidate that follows it would go on reporting no account.
    runTask(secrets->write(u"cloud.installation"_s, QString::fromStdString(account.dump())));
    c().invalidate(services->cloud.cloudAccountProvider);
    // The token set up above is still configured, so this also shows that automatic takes the
    // cloud signer when both are there.
    setMethod(SigningMethod::automatic);
    // U+2068 and U+2069 are the Unicode marks that isolate a name's text direction. They are part
    // of the label, so an exact comparison has to include them.
    EXPECT_TRUE(test::waitUntil([&] { return (page->signerText()->text()) == (u"Ready: Cloud signer: \u2068The cloud signer\u2069"_s); }, 10000));
    EXPECT_TRUE(test::waitUntil([&] { return bool(page->syncPanel()->isVisible()); }, 10000));
    // A sync pass still running when the container goes would outlive its database.
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->cloud.cloudSyncProvider)->state().running; }, 10000));
    // The first wait may find the sync idle just before another pass begins. The pause lets such a
    // pass start, and the second wait sees it end.
    QTest::qWait(200);
    EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->cloud.cloudSyncProvider)->state().running; }, 10000));
}

TEST_F(AppPagesTest, ChoosingTheCurrentLanguageSavesNothing)
{
    auto *page = host(new LanguagePage(*services));
    loaded(services->settings.appSettingsProvider);
    QTest::mouseClick(page->selector()->segmentButton(0), Qt::LeftButton); // Arabic, as it is
    QApplication::processEvents();
    // No row at all, rather than a row with the same language: a save of unchanged settings would
    // have created one.
    EXPECT_FALSE(stored(u"app_settings"_s).has_value());
    QTest::mouseClick(page->selector()->segmentButton(1), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return bool(stored(u"app_settings"_s).has_value()); }, 20000));
    EXPECT_EQ(AppSettings::fromJson(Json::parse(stored(u"app_settings"_s)->toStdString())).language, AppLanguage::en);
}

// The segmented control offers no tap on its selected segment, so choosing the theme in force
// writes nothing; another theme is saved and shown.
TEST_F(AppPagesTest, OnlyAnotherThemeIsSaved)
{
    auto *page = host(new AppearancePage(*services));
    loaded(services->settings.appSettingsProvider);
    EXPECT_EQ(page->choice()->selectedIndex(), 0);
    QTest::mouseClick(page->choice()->segmentButton(0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(stored(u"app_settings"_s).has_value());
    QTest::mouseClick(page->choice()->segmentButton(2), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return page->choice()->selectedIndex() == 2; }, 20000));
    // Not waited for: once the new theme shows as selected, its row has to be there already.
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(stored(u"app_settings"_s).has_value());
    EXPECT_EQ(AppSettings::fromJson(Json::parse(stored(u"app_settings"_s)->toStdString())).themeMode, AppThemeMode::dark);
}

TEST_F(AppPagesTest, TheLogReadsNewestFirstAndAnEmptyOneIsADash)
{
    auto *page = host(new DiagnosticsPage(*services));
    EXPECT_EQ(page->logView()->toPlainText(), u"—"_s);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    // The dash only stands in for an empty log and is not copied; the message appears all the
    // same.
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    EXPECT_EQ(message(), u"Copied to clipboard"_s);
    auto ring = c().read(services->root.logBufferProvider);
    ring->add(u"first line"_s);
    ring->add(u"second line"_s);
    EXPECT_EQ(page->logView()->toPlainText(), u"—"_s); // read when built, and on Refresh
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(page->logView()->toPlainText(), u"second line\nfirst line"_s);
    EXPECT_EQ(page->logView()->layoutDirection(), Qt::LeftToRight);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), u"second line\nfirst line"_s);
}

TEST_F(AppPagesTest, ClearingCachesWithoutAConnectionTouchesOnlyTheRowsUnderNone)
{
    const QStringList tables{u"cached_documents"_s, u"cached_document_types"_s, u"cached_schemas"_s, u"cached_codes"_s};
    // One row for each environment in each of the four tables, eight in all, so that clearing too
    // much shows as clearly as clearing too little.
    runTask(database->run([](SqlSession &s) {
        for (const QString &env : {u"none"_s, u"preprod"_s}) {
            s.execute(u"INSERT INTO cached_documents (env, uuid, status, summary_json, updated_at) VALUES (?, 'u', 'valid', '{}', 'x')"_s, {env});
            s.execute(u"INSERT INTO cached_document_types (env, name, json, fetched_at) VALUES (?, 'i', '{}', 'x')"_s, {env});
            s.execute(u"INSERT INTO cached_schemas (env, type_name, version_name, schema_json, fetched_at) VALUES (?, 'i', '1.0', '{}', 'x')"_s, {env});
            s.execute(u"INSERT INTO cached_codes (env, item_code, status, json, fetched_at) VALUES (?, 'c', 'approved', '{}', 'x')"_s, {env});
        }
    }));
    // No connection was saved, so the environment key is "none" and the clear button must work on
    // those rows alone.
    loaded(services->data.connectionProvider);
    auto *page = host(new DiagnosticsPage(*services));
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return (message()) == (u"Cached documents cleared"_s); }, 20000));
    for (const QString &table : tables) {
        const auto count = [&](const QString &env) {
            return runTask(database->run([table, env](SqlSession &s) {
                // A placeholder can bind a value but not a table name, so the name is joined into
                // the statement from the fixed list above.
                return s.selectOne(u"SELECT COUNT(*) FROM "_s + table + u" WHERE env = ?"_s, {env},
                                   [](const SqlRow &r) { return r.integer(0); });
            }));
        };
        EXPECT_EQ(count(u"none"_s), 0) << table.toStdString();
        EXPECT_EQ(count(u"preprod"_s), 1) << table.toStdString();
    }
}

} // namespace
} // namespace ravlo::test
