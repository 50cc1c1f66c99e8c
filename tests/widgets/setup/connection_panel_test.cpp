/*
 * Drives the connection form with mouse and key events and checks what reaches the screen, the
 * storage and a fake identity service. A test opens the panel over a finished load of the stored
 * connection, fills fields through their line edits, then clicks to test or to save. Outcomes are
 * read back from three sides: the panel's own state, the repository or raw table row, and the
 * request log of the fake service. Tests that run several cases open a new panel for each where
 * earlier state would matter, and delete it at the end of the case.
 */
#include "page_fixture.h"

#include "l10n/failure_sentences.h"
#include "presentation/features/setup/view/connection_panel.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/fake_authority.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The input helpers act on the current panel, so open() has to run before any of them; the
// screenshot test sets the pointer itself instead.
class ConnectionPanelTest : public PageFixture
{
protected:
    // Waits for the stored connection first, so that the form is built from a finished load and
    // not from a loading state. The window becomes the panel's parent and owner.
    ConnectionPanel *open()
    {
        loaded(services->data.connectionProvider);
        panel = host(new ConnectionPanel(*services));
        return panel;
    }

    // Replaces what the field holds: everything is selected and deleted before the new text goes
    // in, so an empty text simply leaves the field blank.
    static void type(SyncedTextField *field, const QString &text)
    {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        bool ascii = true;
        // ASCII ends at 127. An Arabic-Indic one is U+0661, which is 1633, so a single such digit
        // sends the whole text down the insert path.
        for (QChar ch : text)
            ascii = ascii && ch.unicode() < 128;
        // Typed where the test keyboard has the keys; pasted otherwise.
        if (ascii)
            QTest::keyClicks(field->lineEdit(), text);
        else
            field->lineEdit()->insert(text);
    }

    // The position of the kind in the array is used as the index of the segment to click: testing
    // is 0 and custom is 3. The panel must have been opened.
    void chooseKind(EtaEnvironmentKind kind)
    {
        const int index = int(std::find(std::begin(kinds), std::end(kinds), kind) - std::begin(kinds));
        QTest::mouseClick(panel->environmentChoice()->segmentButton(index), Qt::LeftButton);
    }

    // A custom environment whose identity service is the fake authority.
    void fillCustom(const QString &secret)
    {
        // The kind comes first because the identity field is hidden while pre-production, the
        // starting choice, is selected.
        chooseKind(EtaEnvironmentKind::custom);
        type(panel->identityField(), authority.url());
        type(panel->apiField(), authority.url());
        type(panel->clientIdField(), u"test-client"_s);
        type(panel->secretField(), secret);
    }

    // Returns once the panel is no longer busy, which is also the case when the form's own checks
    // stop the save. It does not report success; callers look at the storage or the fields for
    // that.
    void save()
    {
        QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
        (void)test::waitUntil([this] { return !panel->busy(); }, 5000);
        // Delivers what the end of the save has queued, so that messages and field errors are up
        // to date when the caller looks.
        QApplication::processEvents();
    }

    // Loads through the repository and not from the panel or the connection provider, so it shows
    // what was really written. It is empty when no connection is stored.
    std::optional<ConnectionConfig> saved()
    {
        return runTask(c().read(services->data.connectionRepositoryProvider)->load());
    }

    // Must keep the order of the segments on screen, since chooseKind() turns a position here into
    // a button index.
    static constexpr EtaEnvironmentKind kinds[] = {EtaEnvironmentKind::testing, EtaEnvironmentKind::preprod,
                                                   EtaEnvironmentKind::production, EtaEnvironmentKind::custom};
    // Outlives the services: TearDown has already released them when the fixture's members are
    // destroyed, so the server is still there while they shut down.
    FakeAuthority authority;
    // Not owned here. After a test deletes the panel this pointer is stale until the next open().
    ConnectionPanel *panel = nullptr;
};

// Pre-production needs no typed addresses, so the identity field is hidden and a hint stands in
// the form; choosing testing brings both address fields back.
TEST_F(ConnectionPanelTest, ANewInstallationStartsInPreProductionWithoutAddressFields)
{
    open();
    EXPECT_EQ(panel->form().kind, EtaEnvironmentKind::preprod);
    EXPECT_EQ(panel->environmentChoice()->selectedIndex(), 1);
    // Asks whether the field is hidden relative to the panel, which does not depend on the window
    // being on screen.
    EXPECT_FALSE(panel->identityField()->isVisibleTo(panel));
    EXPECT_FALSE(panel->environmentHint()->text().isEmpty());
    EXPECT_FALSE(panel->testButton()->isEnabled()); // no credentials yet
    chooseKind(EtaEnvironmentKind::testing);
    EXPECT_TRUE(panel->identityField()->isVisibleTo(panel));
    EXPECT_TRUE(panel->apiField()->isVisibleTo(panel));
}

// One sign-in with the form as it stands: its outcome shows, and nothing is stored either way.
TEST_F(ConnectionPanelTest, TestingSignsInOnceAndStoresNothing)
{
    const struct
    {
        const char *name;
        QString secret;
        bool connected;
    } cases[] = {{"accepted", QString::fromLatin1(secrets::clientSecret), true},
                 {"refused", u"not-the-secret"_s, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The log lasts for the whole test. Without this the refused case would count two token
        // requests, its own and the accepted one's.
        authority.clearRequests();
        open();
        fillCustom(k.secret);
        ASSERT_TRUE(panel->testButton()->isEnabled());
        QTest::mouseClick(panel->testButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([this] { return panel->banner() != nullptr; }, 10000));
        // Exactly one request also means that a refusal is not tried again.
        EXPECT_EQ(authority.requests(u"/connect/token"_s).size(), 1);
        if (k.connected) {
            EXPECT_EQ(panel->banner()->text(), u"Connected"_s);
        } else {
            EXPECT_NE(panel->banner()->text(), u"Connected"_s);
            // The expected sentence is built from the kind of failure, so the test follows the
            // wording in the translations and does not repeat it.
            EXPECT_EQ(panel->banner()->text(), describeFailure(activeL10n(), AuthFailure(AuthProblem::credentialsRejected, u"x"_s)));
        }
        // Storage is checked at three levels: the connection as the repository loads it, the
        // secrets in the key store, and the raw row.
        EXPECT_FALSE(saved().has_value());
        EXPECT_TRUE(runTask(secrets->readAll()).isEmpty());
        EXPECT_FALSE(stored(u"connection"_s).has_value());
        // Takes the banner along with the form; the next case waits for a banner to appear and has
        // to start without one.
        delete panel;
    }
}

// The identity service refused the live connection's credentials once, which pauses its token
// requests; a successful test of that connection, and saving it again, lift the pause.
TEST_F(ConnectionPanelTest, ATestedOrSavedConnectionEndsThePauseAfterARefusal)
{
    const QString secret = QString::fromLatin1(secrets::clientSecret);
    open();
    fillCustom(secret);
    save();
    // The client follows from the saved connection through the providers, so it can appear a
    // little after the save has ended.
    ASSERT_TRUE(test::waitUntil([this] { return c().read(services->data.etaApiClientProvider) != nullptr; }, 5000));
    const std::shared_ptr<EtaApiClient> live = c().read(services->data.etaApiClientProvider);
    const auto tokenRequests = [this] { return authority.requests(u"/connect/token"_s).size(); };
    // Brings the client into its paused state. The service is made to expect another secret, the
    // refusal is provoked, and the right secret is put back, so that the second failure can only
    // come from the pause.
    const auto refuseOnce = [&] {
        authority.setClientCredentials(u"test-client"_s, u"changed-for-a-while"_s);
        // A token still held from an earlier sign-in would be handed out without asking the
        // service, and no refusal would happen.
        runTask(live->tokenManager()->invalidate());
        EXPECT_THROW(runTask(live->tokenManager()->validToken()), AuthFailure);
        authority.setClientCredentials(u"test-client"_s, secret);
        // Counted after the refused request, so an unchanged number shows that the second call
        // never reached the service.
        const auto before = tokenRequests();
        EXPECT_THROW(runTask(live->tokenManager()->validToken()), AuthFailure); // paused: nothing asked
        EXPECT_EQ(tokenRequests(), before);
    };
    // Polls, because the pause may be lifted slightly after the banner or the end of the save. A
    // failure only means that the client is still paused, so the wait goes on for up to five
    // seconds.
    const auto servesAgain = [&] {
        return test::waitUntil([&] {
            try {
                return !runTask(live->tokenManager()->validToken()).isEmpty();
            } catch (const AuthFailure &) {
                return false;
            }
        }, 5000);
    };

    refuseOnce();
    QTest::mouseClick(panel->testButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([this] { return panel->banner() != nullptr; }, 10000));
    EXPECT_EQ(panel->banner()->text(), u"Connected"_s);
    EXPECT_TRUE(servesAgain());

    // Pauses the same client a second time, so that saving is shown to lift the pause without the
    // help of a test.
    refuseOnce();
    save();
    // Compares the pointers. If saving equal values built a new client, the check below would be
    // asking one that the application no longer uses.
    EXPECT_EQ(c().read(services->data.etaApiClientProvider), live); // the same connection keeps its client
    EXPECT_TRUE(servesAgain());
}

TEST_F(ConnectionPanelTest, AddressesAreCheckedUnderTheirFields)
{
    const struct
    {
        const char *name;
        QString address;
        // Empty when the address is acceptable.
        std::optional<QString> error;
    } cases[] = {
        {"plain HTTP to another host", u"http://eta.example.com"_s, u"Use HTTPS (plain HTTP is only allowed for localhost)"_s},
        {"plain HTTP to this machine", u"http://127.0.0.1:8080"_s, std::nullopt},
        {"HTTPS", u"https://id.example.com"_s, std::nullopt},
        {"not an address", u"example"_s, u"Enter a full URL, e.g. https://api.invoicing.eta.gov.eg"_s},
    };
    // One panel serves all cases. The other fields get valid values first, so that the state of
    // the test button depends on the identity address alone.
    open();
    chooseKind(EtaEnvironmentKind::testing);
    type(panel->apiField(), u"https://api.example.com"_s);
    type(panel->clientIdField(), u"id"_s);
    type(panel->secretField(), u"secret-value"_s);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        type(panel->identityField(), k.address);
        const FieldShell *shell = panel->identityField()->shell();
        EXPECT_EQ(shell->lineIsError(), k.error.has_value());
        if (k.error) {
            EXPECT_EQ(shell->lineText(), *k.error);
        }
        EXPECT_EQ(panel->testButton()->isEnabled(), !k.error.has_value());
    }
}

TEST_F(ConnectionPanelTest, OnBehalfOfTakesBlankOrNineAsciiDigits)
{
    const struct
    {
        const char *name;
        QString rin;
        bool valid;
        // What the configuration should hold after the save: the number without its surrounding
        // spaces, or nothing when the field was blank.
        std::optional<QString> stored;
    } cases[] = {
        {"blank", u""_s, true, std::nullopt},
        {"nine digits between spaces", u" 123456789 "_s, true, u"123456789"_s},
        {"eight digits", u"12345678"_s, false, std::nullopt},
        {"Arabic-Indic digits", u"١٢٣٤٥٦٧٨٩"_s, false, std::nullopt},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Removes the row saved by an earlier case. Otherwise the number from the second case
        // would still be found when eight digits are refused.
        runTask(database->run([](SqlSession &s) { s.execute(u"DELETE FROM key_values"_s); }));
        open();
        type(panel->clientIdField(), u"id"_s);
        type(panel->secretField(), u"secret-value"_s);
        type(panel->onBehalfOfField(), k.rin);
        const FieldShell *shell = panel->onBehalfOfField()->shell();
        // The error already shows while typing, before any save.
        EXPECT_EQ(shell->lineIsError(), !k.valid);
        if (!k.valid) {
            EXPECT_EQ(shell->lineText(), u"Must be a 9-digit registration number"_s);
        }
        save();
        const auto config = saved();
        EXPECT_EQ(config.has_value(), k.valid);
        if (config) {
            EXPECT_EQ(config->onBehalfOf, k.stored);
        }
        delete panel;
    }
}

TEST_F(ConnectionPanelTest, CredentialsAreBothGivenOrBothBlank)
{
    const struct
    {
        const char *name;
        QString id, secret;
        // The first two flags tell which field is marked as required, saved whether a row is
        // written, and erp whether the credentials count as complete. Leaving both blank is a
        // valid save without a connection to the ERP.
        bool idRequired, secretRequired, saved, erp;
    } cases[] = {
        {"secret missing", u"id"_s, u""_s, false, true, false, false},
        {"id missing", u""_s, u"secret-value"_s, true, false, false, false},
        {"both blank", u""_s, u""_s, false, false, true, false},
        {"both given", u"  id  "_s, u"secret-value"_s, false, false, true, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        runTask(database->run([](SqlSession &s) { s.execute(u"DELETE FROM key_values"_s); }));
        open();
        type(panel->clientIdField(), k.id);
        type(panel->secretField(), k.secret);
        EXPECT_FALSE(panel->clientIdField()->shell()->lineIsError()); // nothing before the first save
        save();
        // Comparing two truth values checks both directions: the mark is there when expected and
        // absent when not.
        EXPECT_EQ(panel->clientIdField()->shell()->lineText() == u"Required"_s, k.idRequired);
        EXPECT_EQ(panel->secretField()->shell()->lineText() == u"Required"_s, k.secretRequired);
        const auto config = saved();
        EXPECT_EQ(stored(u"connection"_s).has_value(), k.saved);
        if (k.saved) {
            ASSERT_TRUE(config.has_value());
            EXPECT_EQ(config->environment, EtaEnvironment::preprod());
            EXPECT_EQ(config->credentials.isComplete(), k.erp);
            if (k.erp) {
                // The identifier was typed as "  id  ", so this also checks that its spaces are
                // dropped.
                EXPECT_EQ(config->credentials, (EtaCredentials{u"id"_s, u"secret-value"_s}));
            }
            EXPECT_EQ(message(), u"Connection saved"_s);
            // Waits for the provider to pick up the saved connection before the value read next is
            // compared.
            EXPECT_TRUE(test::waitUntil([&] { return bool(loaded(services->data.connectionProvider).value->has_value()); }, 20000));
            EXPECT_EQ(c().read(services->data.erpConnectedProvider), k.erp);
        }
        delete panel;
    }
}

TEST_F(ConnectionPanelTest, EnterInAFieldSavesACustomConnection)
{
    open();
    fillCustom(QString::fromLatin1(secrets::clientSecret));
    QTest::keyClick(panel->secretField()->lineEdit(), Qt::Key_Return);
    // The key press starts the save without the helper, so the wait is on the stored connection
    // itself.
    EXPECT_TRUE(test::waitUntil([&] { return bool(saved().has_value()); }, 20000));
    const ConnectionConfig config = *saved();
    EXPECT_EQ(config.environment.kind(), EtaEnvironmentKind::custom);
    EXPECT_EQ(config.environment.identityBaseUrl(), QUrl(authority.url()));
    EXPECT_EQ(config.credentials.clientSecret, QString::fromLatin1(secrets::clientSecret));
    // A saved form counts as unedited again.
    EXPECT_FALSE(panel->dirty());
}

TEST_F(ConnectionPanelTest, ANewerStoredConnectionReplacesOnlyAnUneditedForm)
{
    open();
    auto repository = c().read(services->data.connectionRepositoryProvider);
    // Writes behind the panel's back, then makes the provider load again. The events processed at
    // the end let the panel take up the new value before it is checked.
    const auto store = [&](const QString &id) {
        runTask(repository->save(ConnectionConfig{EtaEnvironment::production(), {id, u"secret-value"_s}, std::nullopt}));
        c().invalidate(services->data.connectionProvider);
        loaded(services->data.connectionProvider);
        QApplication::processEvents();
    };
    store(u"stored-1"_s);
    EXPECT_EQ(panel->form().clientId, u"stored-1"_s);
    EXPECT_EQ(panel->form().kind, EtaEnvironmentKind::production);
    // From here on the form has an edit of its own, which the second stored connection must not
    // overwrite.
    type(panel->clientIdField(), u"typed"_s);
    store(u"stored-2"_s);
    EXPECT_EQ(panel->form().clientId, u"typed"_s);
    // The form's value and the text on screen are held separately, so both are checked.
    EXPECT_EQ(panel->clientIdField()->text(), u"typed"_s);
}

TEST_F(ConnectionPanelTest, TheSecretIsHiddenUntilShown)
{
    open();
    type(panel->secretField(), u"secret-value"_s);
    EXPECT_EQ(panel->secretField()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(panel->secretToggle()->toolTip(), u"Show secret"_s);
    panel->secretToggle()->trigger();
    EXPECT_EQ(panel->secretField()->lineEdit()->echoMode(), QLineEdit::Normal);
    // The tooltip names what the next click will do, not the present state.
    EXPECT_EQ(panel->secretToggle()->toolTip(), u"Hide secret"_s);
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

// Each environment kind with the errors its fields can show, and a test's outcome.
TEST_F(ConnectionPanelTest, Screenshots)
{
    // Produces pictures only on request, so ordinary runs skip it.
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS not set";
    for (EtaEnvironmentKind kind : kinds) {
        saveScreenshots(u"connection-entry-"_s + valueName(kind), {560, 760}, [&]() -> std::unique_ptr<QWidget> {
            loaded(services->data.connectionProvider);
            auto widget = std::make_unique<ConnectionPanel>(*services);
            // The helpers work through this pointer while the returned widget carries the
            // ownership, so it must not be used once the picture is taken.
            panel = widget.get();
            chooseKind(kind);
            if (kind == EtaEnvironmentKind::custom) {
                fillCustom(QString::fromLatin1(secrets::clientSecret));
                QTest::mouseClick(panel->testButton(), Qt::LeftButton);
                (void)test::waitUntil([this] { return panel->banner() != nullptr; }, 10000);
            } else {
                if (kind == EtaEnvironmentKind::testing) {
                    // These two addresses bring up the two different address errors: plain HTTP to
                    // another host, and text that is no full URL.
                    type(panel->identityField(), u"http://eta.example.com"_s);
                    type(panel->apiField(), u"example"_s);
                }
                type(panel->clientIdField(), u"id"_s);
                type(panel->onBehalfOfField(), u"12345678"_s);
                // The secret is left blank and the registration number has eight digits, so the
                // click shows the remaining errors and stores nothing.
                QTest::mouseClick(panel->saveButton(), Qt::LeftButton);
            }
            return widget;
        });
    }
}

} // namespace
} // namespace ravlo::test
