/*
 * Two scenarios run on the road fixture, each once per look. The first takes an empty installation
 * through the connection, the issuer's profile and the signing token, and after each save reads
 * the providers back as well as watching the window. The second seals a backup in a configured
 * window, then gives the fixture another data file and key store and restarts, so one process
 * plays two computers in turn. Pages, messages and dialogs appear in their own time, so steps wait
 * for a visible sign before the next click.
 */
#include "road_fixture.h"

#include "data/backup/backup_restorer.h"
#include "presentation/app/window/gate_message.h"
#include "presentation/app/window/restore_screen.h"
#include "presentation/features/backup/view/backup_page.h"
#include "presentation/features/backup/view/create_backup_dialog.h"
#include "presentation/features/backup/view/open_backup_dialog.h"
#include "presentation/features/backup/view/password_field.h"
#include "presentation/features/setup/view/setup_screen.h"

#include "presentation/features/settings/view/issuer_profile_page.h"
#include "presentation/features/signing/view/certificate_tile.h"
#include "presentation/features/signing/view/signing_page.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/segmented_choice.h"

#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class FirstRunRoad : public RoadTest
{
protected:
    // Opens a section of Settings from its list, going back to the list first where the window
    // shows one pane at a time.
    void openSettings(const QString &section)
    {
        // The shortcut is pressed only from outside Settings; inside it the list or one of its
        // sections is already showing.
        if (!router().location().startsWith(AppRoutes::settings)) {
            press(QKeySequence(u"Ctrl+6"_s));
            ASSERT_TRUE(waitFor([&] { return router().location().startsWith(AppRoutes::settings); }));
        }
        // With one pane at a time an open section hides the list, and its entry could not be
        // clicked until the back button has been used.
        if (auto *back = named<QToolButton>(u"back"_s); back && back->isVisible())
            click(back);
        auto *entry = named<QAbstractButton>(u"nav-"_s + section);
        // A missing entry fails here and not in the click. An ASSERT in this helper leaves only
        // the helper; the test itself goes on to its own checks.
        ASSERT_TRUE(waitFor([&] { return entry && entry->isVisible(); }));
        click(entry);
        ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::settingsSection(section); }));
        settle();
    }
};

// A new installation: the setup screen, a connection tested and saved, the issuer's profile and
// the eSeal token set up in Settings.
TEST_P(FirstRunRoad, SetUpScreenConnectionIssuerAndToken)
{
    start();
    ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::setup; }));
    settle();
    step(u"setup"_s);

    // The connection, a custom environment at the fake authority, tested.
    auto *environment = named<SegmentedChoice>(u"environment"_s);
    ASSERT_NE(environment, nullptr);
    // Segment 3 is the custom environment, as the saved kind confirms further down. Choosing it
    // brings up the two address fields, hence the wait before typing.
    click(environment->segmentButton(3));
    auto *identity = named<SyncedTextField>(u"identityUrl"_s);
    ASSERT_TRUE(waitFor([&] { return identity->isVisible(); }));
    type(identity, authority.url());
    type(named<SyncedTextField>(u"apiUrl"_s), authority.url());
    type(named<SyncedTextField>(u"clientId"_s), u"test-client"_s);
    type(named<SyncedTextField>(u"clientSecret"_s), QString::fromLatin1(secrets::clientSecret));
    step(u"typed"_s);
    click(named<QPushButton>(u"testConnection"_s));
    InfoBanner *outcome = nullptr;
    // The banner is looked up again on each try, because it need not exist before the test of the
    // connection has an outcome.
    ASSERT_TRUE(waitFor([&] { return (outcome = named<InfoBanner>(u"outcome"_s)) && outcome->isVisible(); }));
    EXPECT_EQ(outcome->text(), tr(u"تم الاتصال"_s, u"Connected"_s));
    step(u"tested"_s);
    // Counted before saving, so the single token request belongs to the connection test alone.
    ASSERT_EQ(authority.requests(u"/connect/token"_s).size(), 1);
    EXPECT_EQ(authority.requests(u"/connect/token"_s).first().formValue(u"scope"_s), u"InvoicingAPI"_s);

    click(named<QPushButton>(u"saveConnection"_s));
    ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::dashboard; }));
    EXPECT_TRUE(waitFor([&] { return message() == tr(u"تم حفظ الاتصال"_s, u"Connection saved"_s); }));
    step(u"dashboard"_s);
    const auto connection = loaded(services().data.connectionProvider).value;
    // Two layers to check: the provider has loaded a value, and that value holds a connection. On
    // a new installation the inner one would be empty.
    ASSERT_TRUE(connection && *connection);
    const ConnectionConfig &saved = **connection;
    EXPECT_EQ(saved.environment.kind(), EtaEnvironmentKind::custom);
    EXPECT_EQ(saved.environment.apiBaseUrl(), QUrl(authority.url()));
    EXPECT_EQ(saved.credentials.clientId, u"test-client"_s);
    // The secret went to the key store, not the database.
    EXPECT_FALSE(runTask(c().read(services().root.appDatabaseProvider)->run([](SqlSession &s) {
                     return s.selectOne(u"SELECT value FROM key_values WHERE key = 'connection'"_s, {},
                                        [](const SqlRow &r) { return r.text(0); });
                 })).value_or(QString()).contains(QString::fromLatin1(secrets::clientSecret)));

    // The issuer's profile.
    openSettings(u"issuer"_s);
    auto *page = window->findChild<IssuerProfilePage *>();
    ASSERT_NE(page, nullptr);
    // The form must have its working copy and at least one branch editor before typing starts,
    // since first() on an empty list is not allowed.
    ASSERT_TRUE(waitFor([&] { return page->working().has_value() && !page->branchEditors().isEmpty(); }));
    // This is the registration number of the token's Seal A certificate, which is searched for by
    // the same number on the signing page.
    type(named<SyncedTextField>(u"rin"_s), QString::fromLatin1(SoftHsmToken::rinA));
    type(named<SyncedTextField>(u"companyName"_s), u"Seller Co"_s);
    BranchEditor *branch = page->branchEditors().first();
    // Address fields are reached by position: 2 is the governate and 5 the building number, as the
    // saved profile shows below. A change in their order has to be followed here.
    type(branch->field(2), u"Cairo"_s);
    type(branch->field(3), u"Nasr City"_s);
    type(branch->field(4), u"Abbas El Akkad"_s);
    type(branch->field(5), u"12"_s);
    auto *activity = named<CodePickerField>(u"addActivity"_s);
    ASSERT_NE(activity, nullptr);
    activity->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Typing the full code is enough to add it: the chip appears with no Return and no click on a
    // suggestion.
    QTest::keyClicks(activity->lineEdit(), u"4620"_s);
    ASSERT_TRUE(waitFor([&] { return page->activityChips().size() == 1; }));
    settle();
    step(u"issuer"_s);
    click(named<QPushButton>(u"saveIssuer"_s));
    ASSERT_TRUE(waitFor([&] { return message() == tr(u"تم حفظ ملف المُصدِر"_s, u"Issuer profile saved"_s); }))
        << message().value_or(u"no message"_s).toStdString();
    step(u"issuer-saved"_s);
    // Read from the provider and not from the form, so these checks cover what was saved and not
    // merely what was typed.
    const IssuerProfile profile = *loaded(services().settings.issuerProfileProvider).value;
    EXPECT_EQ(profile.rin, QString::fromLatin1(SoftHsmToken::rinA));
    EXPECT_EQ(profile.name, u"Seller Co"_s);
    ASSERT_EQ(profile.branches.size(), 1);
    EXPECT_EQ(profile.branches.first().address.governate, u"Cairo"_s);
    EXPECT_EQ(profile.branches.first().address.buildingNumber, u"12"_s);
    EXPECT_EQ(profile.activityCodes, QStringList{u"4620"_s});

    // The eSeal page reads the token (its PIN asked once) and shows its certificates.
    openSettings(u"signing"_s);
    auto *signing = window->findChild<SigningPage *>();
    ASSERT_NE(signing, nullptr);
    ASSERT_TRUE(waitFor([&] { return signing->tokenSetUpShown(); }));
    step(u"signing"_s);
    // The library file picked through Qt's own open dialog over a wrong path; a cancelled pick
    // keeps what the field holds.
    const QString library = QString::fromLatin1(SoftHsmToken::libraryPath);
    click(signing->libraryMode()->segmentButton(1));
    ASSERT_TRUE(waitFor([&] { return signing->libraryField()->isVisible(); }));
    type(signing->libraryField(), u"/nowhere/libtoken.so"_s);
    // Waits until the page has taken in the typed path, so that the cancelled pick is compared
    // with a settled value.
    ASSERT_TRUE(waitFor([&] { return signing->working().libraryPath == u"/nowhere/libtoken.so"_s; }));
    // An empty answer stands for a cancelled dialog.
    dialogs.file(std::nullopt);
    click(signing->browseButton());
    // Both halves are needed. Straight after the click no dialog may be open yet, so the absence
    // of one proves nothing until the queued answer has been used.
    ASSERT_TRUE(waitFor([&] { return dialogs.unanswered() == 0 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(signing->libraryField()->lineEdit()->text(), u"/nowhere/libtoken.so"_s);
    dialogs.file(library);
    click(signing->browseButton());
    ASSERT_TRUE(waitFor([&] { return signing->libraryField()->lineEdit()->text() == library; }));
    EXPECT_EQ(signing->working().libraryPath, library);
    // Reading the token asks for its PIN in a dialog, which has to be answered before the page can
    // stop being busy.
    click(signing->readButton());
    ASSERT_TRUE(answerPin(QString::fromLatin1(SoftHsmToken::pin)));
    ASSERT_TRUE(waitFor([&] { return !signing->busy(); }));
    EXPECT_FALSE(signing->readError());
    // The tiles are made again on every change: the one shown now.
    const auto tileOfSealA = [&]() -> CertificateTile * {
        CertificateTile *found = nullptr;
        (void)waitFor([&] {
            // Hidden tiles and other certificates are passed over; the match is on the subject's
            // tax number, not on a title. If none turns up in time the result is nullptr, which
            // callers assert on.
            for (CertificateTile *tile : signing->tiles()) {
                if (tile->isVisible()
                    && tile->certificate().certificate.subject().taxRegistrationNumber() == QString::fromLatin1(SoftHsmToken::rinA))
                    found = tile;
            }
            return found != nullptr;
        });
        return found;
    };
    CertificateTile *sealA = tileOfSealA();
    ASSERT_NE(sealA, nullptr);
    EXPECT_TRUE(sealA->titleText().contains(u"Seal A"_s)) << sealA->titleText().toStdString();
    EXPECT_EQ(signing->working().tokenLabel, QString::fromLatin1(SoftHsmToken::label));
    // Copied out before the click, because choosing the tile may replace it and the old pointer
    // must not be used afterwards.
    const QString serial = sealA->certificate().certificate.serialHex();
    QTest::mouseClick(sealA, Qt::LeftButton);
    settle();
    // The click changed the page, so the tile is looked up again.
    sealA = tileOfSealA();
    ASSERT_NE(sealA, nullptr);
    scrollTo(sealA);
    step(u"token-read"_s);
    click(signing->saveButton());
    ASSERT_TRUE(waitFor([&] {
        // Polls the settings provider until the serial matches, which shows that the chosen
        // certificate was saved and not simply some certificate.
        const auto stored = c().read(services().settings.signingSettingsProvider).value;
        return stored && stored->certificateSerial == serial;
    }));
    EXPECT_EQ(c().read(services().settings.signingSettingsProvider).value->tokenLabel, QString::fromLatin1(SoftHsmToken::label));
    step(u"token-saved"_s);
}

// A backup made on one computer through Qt's own save dialog starts a second one from its setup
// screen, picked through the open dialog; a cancelled pick leaves the setup screen as it was.
TEST_P(FirstRunRoad, ABackupMadeHereStartsAnotherComputerFromItsSetupScreen)
{
    // The restore puts the backup in place of the window's own file, as the program does.
    restore = [this](BackupContents contents) -> QCoro::Task<RestoreResult> {
        // file and store are read through the fixture when the restore runs, not when this
        // callback is made. That matters here: by then the test has pointed both at the second
        // computer, and the backup must land there.
        BackupRestorer restorer(file, store);
        auto restoring = restorer.restore(std::move(contents));
        co_return co_await restoring;
    };
    start();
    arrangeSetUp();
    restart(); // set up as an earlier run left it
    ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::dashboard; }))
        << router().location().toStdString();
    openSettings(u"backup"_s);
    auto *page = window->findChild<BackupPage *>();
    ASSERT_NE(page, nullptr);
    const QString password = QString::fromLatin1(secrets::backupPassword);
    click(page->createButton());
    // The dialog is looked up by name on each try, as it opens some time after the click.
    ASSERT_TRUE(waitFor([] { return topDialog(u"createBackupDialog"_s) != nullptr; }));
    auto *create = topDialog(u"createBackupDialog"_s)->findChild<CreateBackupDialog *>();
    ASSERT_NE(create, nullptr);
    QTest::keyClicks(create->passwordField()->edit(), password);
    QTest::keyClicks(create->repeatField()->edit(), password);
    const QString sealed = dir.filePath(u"نسخة المكتب.j8backup"_s);
    dialogs.file(sealed);
    click(create->createButton());
    ASSERT_TRUE(waitFor([] { return topDialog(u"createBackupDialog"_s) == nullptr; }, 60000));
    ASSERT_TRUE(QFileInfo(sealed).size() > 0);
    step(u"backup-made"_s);

    // The other computer: its own data file and an empty key store.
    file = dir.filePath(u"second.sqlite"_s);
    // Both are swapped before the restart, which opens the window on them. The new store has no
    // secrets in it, so the client secret found at the end must have come out of the backup.
    store = std::make_shared<LockableStore>();
    restart();
    ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::setup; }));
    auto *setup = window->findChild<SetupScreen *>();
    ASSERT_NE(setup, nullptr);
    settle();
    dialogs.file(std::nullopt);
    click(setup->restoreButton());
    ASSERT_TRUE(waitFor([&] { return dialogs.unanswered() == 0 && !QApplication::activeModalWidget(); }));
    // Cancelling the file pick ends the matter: no password is asked for and the route stays at
    // setup.
    EXPECT_EQ(topDialog(u"openBackupDialog"_s), nullptr);
    EXPECT_EQ(router().location(), AppRoutes::setup);
    // Typing proves the screen still takes input. The text is also a marker: the client id checked
    // at the end must be the one from the backup, not this.
    type(named<SyncedTextField>(u"clientId"_s), u"typed after cancelling"_s);
    EXPECT_EQ(named<SyncedTextField>(u"clientId"_s)->lineEdit()->text(), u"typed after cancelling"_s);

    dialogs.file(sealed);
    click(setup->restoreButton());
    ASSERT_TRUE(waitFor([] { return topDialog(u"openBackupDialog"_s) != nullptr; }));
    auto *open = topDialog(u"openBackupDialog"_s)->findChild<OpenBackupDialog *>();
    ASSERT_NE(open, nullptr);
    // A wrong password first: the dialog says so under the field and grows for it.
    QTest::keyClicks(open->passwordField()->edit(), u"not the password"_s);
    QTest::keyClick(open->passwordField()->edit(), Qt::Key_Return);
    // The dialog stays open after a wrong password and shows the error on the field's own line, so
    // another try needs no new file pick.
    ASSERT_TRUE(waitFor([&] { return open->passwordField()->shell()->lineIsError(); }, 60000));
    step(u"restore-wrong-password"_s);
    // Typed keys are added to what the field holds, so the wrong password has to be cleared first.
    open->passwordField()->edit()->clear();
    QTest::keyClicks(open->passwordField()->edit(), password);
    QTest::keyClick(open->passwordField()->edit(), Qt::Key_Return);
    // The question comes only after the password has opened the backup, which is why this wait is
    // a long one.
    ASSERT_TRUE(waitFor([] { return topDialog(u"confirmRestoreDialog"_s) != nullptr; }, 60000));
    step(u"restore-confirm"_s);
    click(topDialog(u"confirmRestoreDialog"_s)->findChild<QPushButton *>(u"restore"_s));
    ASSERT_TRUE(waitFor([&] { return host->restoreRecord() && host->restoreRecord()->done; }, 60000));
    settle();
    // An ended restore isn't yet a successful one, so the result is asserted before the page that
    // reports it is used.
    ASSERT_TRUE(host->restoreRecord()->result.has_value());
    ASSERT_TRUE(window->restoreScreen() && window->restoreScreen()->page());
    step(u"restored"_s);
    GateMessage *restored = window->restoreScreen()->page();
    ASSERT_FALSE(restored->buttons().isEmpty());
    // The first button carries on into the restored program through a restart; the services and
    // the app are waited for before they are used again.
    click(restored->buttons().first());
    ASSERT_TRUE(waitFor([&] { return host->services() && window->app(); }));
    ASSERT_TRUE(waitFor([&] { return router().location() == AppRoutes::dashboard; })) << router().location().toStdString();
    const auto connection = loaded(services().data.connectionProvider).value;
    ASSERT_TRUE(connection && *connection);
    // The first computer's client id, not the text typed into the setup form after cancelling.
    EXPECT_EQ((*connection)->credentials.clientId, u"test-client"_s);
    EXPECT_EQ((*connection)->credentials.clientSecret, QString::fromLatin1(secrets::clientSecret)) << "from the backup into this key store";
}

INSTANTIATE_TEST_SUITE_P(Looks, FirstRunRoad, ::testing::ValuesIn(kRoadLooks), roadLookName);

} // namespace
} // namespace ravlo::test
