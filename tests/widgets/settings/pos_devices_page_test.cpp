/*
 * Tests the point-of-sale device settings: the editor's validation rules as a plain function, the
 * device list, and the editor's loading, saving, connection test and removal. The main fixture
 * builds the full service container over a SQLite file, an in-memory secure store and a fake
 * authority, so a click travels through the repository to disk and is read back through the same
 * repository. Loads and saves finish asynchronously, so tests wait for a visible condition before
 * they assert. A second fixture boots the whole window and renders the list and the editor in four
 * looks.
 */
#include "presentation/features/settings/view/pos_devices_page.h"

#include "core/logging/log_buffer.h"
#include "core/logging/logger.h"
#include "core/logging/logging_setup.h"
#include "domain/entities/code_tables.h"
#include "presentation/app/commands/screen_command_registry.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/products/view/catalogue_view_support.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"
#include "presentation/widgets/synced_text_field.h"
#include "l10n/formats.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/router.h"

#include "../../domain/receipts/receipt_fixtures.h"
#include "data/local/in_memory_secure_store.h"
#include "support/fake_authority.h"
#include "support/fake_receipt_api.h"
#include "support/run_task.h"
#include "support/test_secrets.h"
#include "widgets/booted_window.h"
#include "widgets/screenshots.h"
#include "support/time_scale.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// Sixty-four hex digits, the first two in capitals, so comparing a stored head with toLower()
// shows that saving normalises the case. left(63) gives the value that is too short, and left(63)
// plus 'g' has the right length but is not hex.
const QString kHead = u"AB12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12"_s;

// The container over a real SQLite file, an in-memory key store and the fake authority; the page
// and its editor in a themed window with a message bar.
class PosDevicesTest : public ::testing::Test
{
protected:
    PosDevicesTest()
    {
        // Logging is directed into the ring before the services exist, so what they write from
        // their first moment on can later be searched for secrets.
        configureLogging(ring, {});
        authority.setClientCredentials(u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret));
        database = std::make_shared<AppDatabase>(dir.filePath(u"app.db"_s));
        services = std::make_unique<AppServices>(AppOverrides{.database = database,
                                                              .codeTables = std::make_shared<const CodeTables>(invoiceCodeTables()),
                                                              .secureStore = store,
                                                              .clock = &clock});
        // Both addresses of the testing environment point at the fake authority, so sign-ins end
        // there.
        const QUrl here(authority.url());
        auto connections = c().read(services->data.connectionRepositoryProvider);
        runTask(connections->save(ConnectionConfig{EtaEnvironment::testing(here, here),
                                                   {u"id"_s, QString::fromLatin1(secrets::clientSecret)}, {}}));
        // Makes the provider read the connection saved just above. The wait keeps a test from
        // starting while it is still loading.
        c().invalidate(services->data.connectionProvider);
        EXPECT_TRUE(test::waitUntil([&] { return !c().read(services->data.connectionProvider).isLoading(); }, 5000));
        applyLook(Look{false, false}, &window);
        messages = new MessageHost(&window);
        window.resize(1100, 800);
        window.show();
    }

    ~PosDevicesTest() override
    {
        // Pages hold references into the services, so they must go before services.reset(). The
        // message bar is spared here and dies with the window, its parent.
        for (QWidget *w : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != messages)
                delete w;
        QApplication::processEvents();
        services.reset();
        // Work in flight may still share the database after the services are gone. Waiting for the
        // last owner to let go closes the file before the temporary folder is removed. In a test
        // that has already reset both, the weak pointer is built from null, counts as expired, and
        // the wait ends at once.
        const std::weak_ptr<AppDatabase> held = database;
        database.reset();
        EXPECT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
        applyLook(Look{}, nullptr);
    }

    // Valid only while services is set: after a test resets it, neither c() nor pos() may be
    // called.
    Container &c() { return services->container(); }
    std::shared_ptr<PosRepository> pos() { return c().read(services->receipts.posRepositoryProvider); }

    // The keys saveDevice() stores. Tests compare against them afterwards to show that an edit or
    // a refused save left the credentials alone.
    static PosCredentials storedKeys()
    {
        return PosCredentials{u"pos-client"_s, QString::fromLatin1(secrets::posClientSecret),
                              QString::fromLatin1(secrets::posPresharedKey)};
    }

    // Writes a device straight through the repository, without the editor. The OS version and the
    // empty licence match the baseline of the validation table, so a later save in the editor is
    // not stopped by a field the test does not care about. Returns the profile as it was passed to
    // save(), not as read back.
    PosProfile saveDevice(const QString &serial, bool thisDevice, const QString &label = {})
    {
        PosProfile profile = receiptProfile();
        profile.serial = serial;
        profile.label = label;
        profile.syndicateLicenseNumber.clear();
        profile.osVersion = u"Linux"_s;
        profile.thisDevice = thisDevice;
        runTask(pos()->save(profile, storedKeys()));
        return profile;
    }

    // With a branch, a new device takes its code and full address from it, so a test need not type
    // any address. Without one the address fields start empty and a save is refused until they are
    // filled.
    void saveIssuer(bool withBranch)
    {
        IssuerProfile issuer;
        issuer.rin = u"100200300"_s;
        issuer.name = u"Nile Shop"_s;
        issuer.defaultActivityCode = u"4620"_s;
        if (withBranch) {
            AddressDraft address;
            address.branchId = u"3"_s;
            address.governate = u"Giza"_s;
            address.regionCity = u"Dokki"_s;
            address.street = u"Nile St."_s;
            address.buildingNumber = u"12"_s;
            issuer.branches = {IssuerBranch{u"3"_s, u"Dokki"_s, address}};
            issuer.defaultBranchId = u"3"_s;
        }
        runTask(c().read(services->settings.issuerProfileProvider.holder())->save(issuer));
    }

    // Handling one event can queue another, hence several rounds. This does not wait for
    // background work; use waitUntil for anything that goes through the database or the network.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Opens the editor as the list does and waits for its profile.
    PosEditorPage *open(std::optional<QString> serial = std::nullopt)
    {
        // Detached rather than awaited, so the test can go on and drive the editor. No serial
        // opens a new device, a serial opens the stored one.
        detach(showPosEditor(&window, *services, std::move(serial)), Logger::get(u"Test"));
        settle();
        PosEditorPage *editor = this->editor();
        EXPECT_NE(editor, nullptr);
        if (editor) {
            // An error view also ends the wait, so the same helper serves the test of a failed
            // load. Callers must check the result for null before using it.
            EXPECT_TRUE(test::waitUntil([&] { return editor->loaded() || editor->errorView(); }, 10000));
        }
        settle();
        return editor;
    }
    // Null when no full-screen page is open and also when the top one is not the device editor.
    // closed() rests on this, so it would be true as well with another kind of page on top.
    PosEditorPage *editor() const
    {
        FullScreenPage *page = FullScreenPage::top(&window);
        return page ? qobject_cast<PosEditorPage *>(page->content()) : nullptr;
    }

    // Selecting everything first makes the new text replace the old. Typing an empty string sends
    // no key at all, so clearing a field needs Delete. The last check shows the field holds the
    // text exactly, outer blanks included, which means any trimming happens later. A failed ASSERT
    // here leaves only this helper; the test itself carries on.
    void type(PosEditorPage *e, const QString &key, const QString &text)
    {
        SyncedTextField *f = e->textField(key);
        ASSERT_NE(f, nullptr) << key.toStdString();
        f->lineEdit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(f->lineEdit(), Qt::Key_Delete);
        else
            QTest::keyClicks(f->lineEdit(), text);
        ASSERT_EQ(f->text(), text) << key.toStdString();
    }

    // The error line under a field, empty when none shows.
    static QString errorUnder(PosEditorPage *e, const QString &key)
    {
        FieldShell *shell = e->field(key)->findChild<FieldShell *>();
        return shell && shell->lineIsError() ? shell->lineText() : QString();
    }
    // The shell has a single line that carries either a hint or an error, so an empty result can
    // also mean that an error is showing.
    static QString hintUnder(PosEditorPage *e, const QString &key)
    {
        FieldShell *shell = e->field(key)->findChild<FieldShell *>();
        return shell && !shell->lineIsError() ? shell->lineText() : QString();
    }

    // The blanks around the client ID are deliberate: the sign-in and the stored credentials must
    // both end up with "pos-client". Address and RIN are left to what the issuer profile supplied.
    void fillNew(PosEditorPage *e, const QString &serial)
    {
        type(e, u"serial"_s, serial);
        type(e, u"clientId"_s, u" pos-client "_s);
        type(e, u"clientSecret"_s, QString::fromLatin1(secrets::posClientSecret));
        type(e, u"presharedKey"_s, QString::fromLatin1(secrets::posPresharedKey));
    }

    // Answers the confirmation shown over the window.
    void answerConfirm(bool yes)
    {
        ModalDialog *d = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            // The search also returns hidden dialogs, such as one answered earlier in the same
            // test, so only a visible one is taken.
            for (auto *found : window.findChildren<ModalDialog *>(u"confirmDialog"_s))
                if (found->isVisible())
                    d = found;
            return d != nullptr;
        }, 5000));
        QTest::mouseClick(d->findChild<QPushButton *>(yes ? u"action"_s : u"cancel"_s), Qt::LeftButton);
        settle();
    }

    bool closed() const { return editor() == nullptr; }
    // The sign-ins as a point of sale.
    QList<RecordedRequest> logins() const
    {
        // Tells the sign-ins of a device from other requests by the posserial header, so the
        // connection saved in the constructor does not disturb the count.
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : authority.requests())
            if (r.header("posserial"))
                out << r;
        return out;
    }
    std::optional<QString> message() const { return messages->currentText(); }
    // Goes past the repository to the database itself, which lets a test make storage fail on
    // purpose and mend it again.
    void sql(const QString &statement) { runTask(database->execute(statement)); }

    // Members are destroyed in reverse order, so the order here matters: api uses authority, the
    // services keep a pointer to clock, and the database file lies in dir. Each must be declared
    // before whatever depends on it.
    std::shared_ptr<LogBuffer> ring = std::make_shared<LogBuffer>(100000);
    FakeAuthority authority;
    FakeReceiptApi api{authority};
    ManualClock clock{DateTime::utc(2024, 3, 1, 12, 0, 0)};
    QTemporaryDir dir;
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<AppServices> services;
    QWidget window;
    MessageHost *messages = nullptr;
};

// ---- validation

TEST(PosEditorRules, TheValidationTable)
{
    // Each case starts from a copy of this input and changes one thing, so the ASSERT on an
    // error-free baseline is what ties an error to the change. With stored credentials and isNew
    // false, empty key fields are acceptable.
    const CodeTables tables = invoiceCodeTables();
    const AppLocalizations &en = appLocalizations(AppLanguage::en);
    PosEditorInput valid;
    valid.profile = receiptProfile();
    valid.profile.osVersion = u"Linux"_s;
    valid.profile.syndicateLicenseNumber.clear();
    valid.isNew = false;
    valid.storedCredentials = true;
    ASSERT_TRUE(PosEditorPage::errors(valid, tables, en).isEmpty());

    // 25 characters outside the basic plane are 50 UTF-16 units.
    const QString face = QString::fromUcs4(U"\U0001F600");
    // A case looks under its own key only; errors the change causes under other keys go unnoticed.
    struct Case
    {
        const char *name;
        std::function<void(PosEditorInput &)> change;
        QString key;
        QString message; // empty: no error under that key
    };
    // Limits apply to the trimmed text: " 0123456789 " is 12 units long but passes the limit of
    // 10. The OS limit counts UTF-16 units, so 25 faces make 50 and pass, and one more letter
    // makes 51 and fails. A licence is a capital C or 10 to 30 digits, checked only for the
    // professional industry. The three credentials go together: typing one makes the others
    // required, while typing none keeps the stored ones. The chain head may be in capitals.
    const Case cases[] = {
        {"blank serial", [](auto &i) { i.profile.serial = u"  "_s; }, u"serial"_s, u"Required"_s},
        {"os of 50 units", [&](auto &i) { i.profile.osVersion = face.repeated(25); }, u"osVersion"_s, {}},
        {"os of 51 units", [&](auto &i) { i.profile.osVersion = face.repeated(25) + u'x'; }, u"osVersion"_s,
         u"At most 50 characters"_s},
        {"os of blanks", [](auto &i) { i.profile.osVersion = u"   "_s; }, u"osVersion"_s, u"Required"_s},
        {"model of 10", [](auto &i) { i.profile.modelFramework = u" 0123456789 "_s; }, u"modelFramework"_s, {}},
        {"model of 11", [](auto &i) { i.profile.modelFramework = u"0123456789a"_s; }, u"modelFramework"_s,
         u"At most 10 characters"_s},
        {"rin of 8", [](auto &i) { i.profile.rin = u"10020030"_s; }, u"rin"_s, u"Must be a 9-digit registration number"_s},
        {"rin with blanks", [](auto &i) { i.profile.rin = u" 100200300 "_s; }, u"rin"_s, {}},
        {"no street", [](auto &i) { i.profile.branchAddress.street = u" "_s; }, u"street"_s, u"Required"_s},
        {"unknown activity", [](auto &i) { i.profile.activityCode = u"9999"_s; }, u"activityCode"_s,
         u"Not a valid ETA code"_s},
        {"syndicate C", [](auto &i) { i.profile.industry = ReceiptIndustry::professional; i.profile.syndicateLicenseNumber = u"C"_s; },
         u"syndicate"_s, {}},
        {"syndicate c", [](auto &i) { i.profile.industry = ReceiptIndustry::professional; i.profile.syndicateLicenseNumber = u"c"_s; },
         u"syndicate"_s, u"At least 10 digits (add leading zeros), or C for a company"_s},
        {"syndicate 9", [](auto &i) { i.profile.industry = ReceiptIndustry::professional; i.profile.syndicateLicenseNumber = QString(9, u'1'); },
         u"syndicate"_s, u"At least 10 digits (add leading zeros), or C for a company"_s},
        {"syndicate 10", [](auto &i) { i.profile.industry = ReceiptIndustry::professional; i.profile.syndicateLicenseNumber = QString(10, u'1'); },
         u"syndicate"_s, {}},
        {"syndicate 30", [](auto &i) { i.profile.industry = ReceiptIndustry::professional; i.profile.syndicateLicenseNumber = QString(30, u'1'); },
         u"syndicate"_s, {}},
        {"syndicate 31", [](auto &i) { i.profile.industry = ReceiptIndustry::professional; i.profile.syndicateLicenseNumber = QString(31, u'1'); },
         u"syndicate"_s, u"At least 10 digits (add leading zeros), or C for a company"_s},
        {"syndicate optional", [](auto &i) { i.profile.industry = ReceiptIndustry::general; i.profile.syndicateLicenseNumber = u"c"_s; },
         u"syndicate"_s, {}},
        {"stored keys kept", [](auto &) {}, u"clientSecret"_s, {}},
        {"only the id typed", [](auto &i) { i.clientId = u"id"_s; }, u"presharedKey"_s, u"Required"_s},
        {"only the id typed", [](auto &i) { i.clientId = u"id"_s; }, u"clientSecret"_s, u"Required"_s},
        {"new without keys", [](auto &i) { i.isNew = true; i.storedCredentials = false; }, u"clientId"_s, u"Required"_s},
        {"head of 63", [](auto &i) { i.chainHead = kHead.left(63); }, u"chainHead"_s,
         u"Use the 64-character UUID of the last receipt"_s},
        {"head in capitals", [](auto &i) { i.chainHead = u" "_s + kHead.toUpper() + u" "_s; }, u"chainHead"_s, {}},
        {"head not hex", [](auto &i) { i.chainHead = kHead.left(63) + u'g'; }, u"chainHead"_s,
         u"Use the 64-character UUID of the last receipt"_s},
    };
    for (const Case &c : cases) {
        PosEditorInput input = valid;
        c.change(input);
        // value() returns an empty string for a key without an error, which is what a case with an
        // empty message expects.
        const QMap<QString, QString> errors = PosEditorPage::errors(input, tables, en);
        EXPECT_EQ(errors.value(c.key), c.message) << c.name;
    }
    // Arabic messages.
    PosEditorInput input = valid;
    // The rule is the same; this shows that the text comes from the localisation passed in and not
    // from a global language.
    input.chainHead = u"x"_s;
    EXPECT_EQ(PosEditorPage::errors(input, tables, appLocalizations(AppLanguage::ar)).value(u"chainHead"_s),
              u"استخدم معرّف UUID المكوّن من 64 حرفًا لآخر إيصال"_s);
#ifdef Q_OS_LINUX
    EXPECT_EQ(PosEditorPage::defaultOsVersion(), u"Linux"_s);
#endif
}

// ---- the list

TEST_F(PosDevicesTest, TheListShowsTheBannerTheDevicesAndTheAddButton)
{
    // The window owns the page, and the fixture's destructor deletes it before the services it
    // refers to.
    auto *page = new PosDevicesPage(*services, &window);
    page->resize(900, 700);
    page->show();
    // An empty list counts as content too: the view for no devices appears within that state.
    ASSERT_TRUE(test::waitUntil([&] { return page->state()->showing() == AsyncValueView::Showing::content; }, 10000));
    EXPECT_TRUE(page->emptyView()->isVisibleTo(page));
    EXPECT_EQ(page->emptyView()->title(), u"No POS devices yet"_s);
    EXPECT_TRUE(page->addButton()->isVisibleTo(page));
    EXPECT_TRUE(page->rows().isEmpty());

    // Nothing tells the page about these saves. The wait below passes only if the page follows
    // changes in the repository by itself.
    saveDevice(u"POS-2"_s, true, u"  "_s);
    saveDevice(u"POS-1"_s, false, u" Front desk "_s);
    ASSERT_TRUE(test::waitUntil([&] { return page->rows().size() == 2; }, 10000));
    EXPECT_FALSE(page->emptyView()->isVisibleTo(page));
    const QList<QAbstractButton *> rows = page->rows();
    // This device first; a blank label is no label; one with blanks shows as stored.
    EXPECT_EQ(rows[0]->accessibleName(), u"POS-2"_s);
    EXPECT_EQ(rows[1]->accessibleName(), u" Front desk "_s);
    const AppLocalizations &en = appLocalizations(AppLanguage::en);
    // The subtitle is checked through the static function with a profile built by hand to match
    // the first row, since a row is only seen here as a button.
    PosProfile first = receiptProfile();
    first.serial = u"POS-2"_s;
    first.label = u"  "_s;
    first.thisDevice = true;
    EXPECT_EQ(PosDevicesPage::rowSubtitle(first, en), Formats::join({u"General"_s, u"This device"_s}));

    // Another device saved as this device moves to the top.
    PosEditorPage *e = open(u"POS-1"_s);
    ASSERT_NE(e, nullptr);
    // POS-1 was stored with the flag off, so one click turns it on. Only one device can be this
    // device: saving POS-1 must also clear the flag on POS-2, which the last line checks.
    QTest::mouseClick(e->thisDeviceSwitch(), Qt::LeftButton);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return !page->rows().isEmpty() && page->rows()[0]->accessibleName() == u" Front desk "_s; }, 10000));
    EXPECT_FALSE(runTask(pos()->profile(u"POS-2"_s))->thisDevice);
}

// ---- the editor

TEST_F(PosDevicesTest, ANewDeviceStartsFromTheIssuer)
{
    struct Case
    {
        bool branch;
        bool marked;
    };
    // Both rounds share one database, so the bare case must come first. Round one has no branch
    // and no marked device, giving branch code "0" and the flag on. Round two overwrites the
    // issuer and stores POS-9 as this device, giving code "3" with Giza and the flag off.
    for (const Case k : {Case{false, false}, Case{true, true}}) {
        saveIssuer(k.branch);
        if (k.marked)
            saveDevice(u"POS-9"_s, true);
        PosEditorPage *e = open();
        ASSERT_NE(e, nullptr);
        const PosProfile &p = *e->profile();
        EXPECT_EQ(p.serial, QString());
        EXPECT_EQ(p.osVersion, PosEditorPage::defaultOsVersion());
        EXPECT_EQ(p.rin, u"100200300"_s);
        EXPECT_EQ(p.companyTradeName, u"Nile Shop"_s);
        EXPECT_EQ(p.activityCode, u"4620"_s);
        EXPECT_EQ(p.branchCode, k.branch ? u"3"_s : u"0"_s);
        EXPECT_EQ(p.branchAddress.governate, k.branch ? u"Giza"_s : QString());
        EXPECT_EQ(p.branchAddress.country, u"EG"_s);
        // The country is already "EG" here, so a preset country alone must not count as address
        // content.
        if (!k.branch) {
            EXPECT_FALSE(p.branchAddress.hasContent());
        }
        EXPECT_EQ(p.thisDevice, !k.marked);
        EXPECT_EQ(e->titleBar()->titleLabel()->text(), u"Add POS device"_s);
        EXPECT_FALSE(e->removeButton()->isVisible());
        EXPECT_FALSE(e->errorsShown());
        // Closed without saving, so the first round leaves no device behind. The wait matters
        // because open() picks whatever editor is on top.
        e->close();
        ASSERT_TRUE(test::waitUntil([&] { return closed(); }, 5000));
    }
}

TEST_F(PosDevicesTest, SavingANewDeviceStoresItsKeysAndChainHeadAndNoSecretStaysInTheClear)
{
    // No branch, so the address is missing and the first save has an error to show there too.
    saveIssuer(false);
    PosEditorPage *e = open();
    ASSERT_NE(e, nullptr);
    // Nothing typed: the fields say what is missing after the first save.
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(message(), u"Fix the highlighted fields"_s);
    EXPECT_EQ(errorUnder(e, u"serial"_s), u"Required"_s);
    EXPECT_EQ(errorUnder(e, u"clientSecret"_s), u"Required"_s);
    EXPECT_EQ(errorUnder(e, u"governate"_s), u"Required"_s);
    EXPECT_TRUE(e->chainBody()->isVisibleTo(e) == false);

    fillNew(e, u" POS-7 "_s);
    EXPECT_EQ(e->textField(u"clientSecret"_s)->lineEdit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(e->secretToggle(), Qt::LeftButton);
    EXPECT_EQ(e->textField(u"presharedKey"_s)->lineEdit()->echoMode(), QLineEdit::Normal);
    // A typed secret is masked in the log while the field holds it.
    Logger::get(u"Test").info(u"typed "_s + QString::fromLatin1(secrets::posPresharedKey));
    // After the first refused save the errors follow the typing, so from here on each field is
    // checked without another click on Save.
    for (const auto &[key, text] : {std::pair{u"governate"_s, u"Giza"_s}, {u"regionCity"_s, u"Dokki"_s},
                                    {u"street"_s, u"Nile"_s}, {u"buildingNumber"_s, u"1"_s}})
        type(e, key, text);
    // With no prefix the hint builds one from the trimmed serial and a dash: " POS-7 " gives
    // POS-7-000001. A typed prefix is used as it stands, so "A/" gives A/000001.
    EXPECT_EQ(hintUnder(e, u"receiptNumberPrefix"_s), u"The next receipt is numbered like "_s + Formats::ltr(u"POS-7-000001"_s));
    type(e, u"receiptNumberPrefix"_s, u"A/"_s);
    EXPECT_EQ(hintUnder(e, u"receiptNumberPrefix"_s), u"The next receipt is numbered like "_s + Formats::ltr(u"A/000001"_s));
    // The chain section starts folded, and its header opens it. The field must be reachable before
    // keys can be sent to it.
    QTest::mouseClick(e->chainHeader(), Qt::LeftButton);
    type(e, u"chainHead"_s, kHead.left(63));
    EXPECT_EQ(errorUnder(e, u"chainHead"_s), u"Use the 64-character UUID of the last receipt"_s);
    type(e, u"chainHead"_s, kHead.toUpper());
    // The streamed part is evaluated only when the expectation fails, so firstKey() is not called
    // on an empty map.
    EXPECT_TRUE(e->currentErrors().isEmpty()) << e->currentErrors().firstKey().toStdString();

    // Ctrl+S runs the Save button's action.
    const auto commands = c().read(services->shell.screenCommandRegistryProvider)->active();
    ASSERT_TRUE(commands && commands->save);
    // Takes down the message left by the refused save, so the next one read belongs to this save.
    messages->dismiss();
    commands->save();
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }, 10000));
    EXPECT_TRUE(test::waitUntil([&] { return message() == u"POS saved"_s; }, 20000));
    const auto stored = runTask(pos()->profile(u"POS-7"_s));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->serial, u"POS-7"_s);
    EXPECT_EQ(runTask(pos()->credentials(u"POS-7"_s)), storedKeys());
    EXPECT_EQ(runTask(pos()->chain(u"POS-7"_s)).lastUuid, kHead.toLower());

    // The database must be fully closed before its files are read, so that what SQLite still held
    // back has reached them. The container is gone from here on, which is why the repository
    // checks come first.
    services.reset();
    std::weak_ptr<AppDatabase> held = database;
    database.reset();
    ASSERT_TRUE(test::waitUntil([&held] { return held.expired(); }, 10000));
    QByteArray files;
    // Reads every file in the folder, not just app.db, so a secret left in a side file of the
    // database would be found as well.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        files += f.readAll();
    }
    for (const char *secret : {secrets::posClientSecret, secrets::posPresharedKey}) {
        EXPECT_FALSE(files.contains(secret)) << secret;
        // The ring belongs to the fixture and outlives the services, so it still holds the line
        // that logged the typed key above.
        EXPECT_TRUE(ring->lines().filter(QString::fromLatin1(secret)).isEmpty()) << secret;
    }
}

TEST_F(PosDevicesTest, AStoredDeviceKeepsItsKeysUnlessAllThreeAreTyped)
{
    saveDevice(u"POS-1"_s, true);
    PosEditorPage *e = open(u"POS-1"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->titleBar()->titleLabel()->text(), u"POS-1"_s);
    EXPECT_TRUE(e->removeButton()->isEnabled());
    // The serial is the key under which profile, credentials and chain are looked up, so a stored
    // device cannot change it.
    EXPECT_FALSE(e->textField(u"serial"_s)->lineEdit()->isEnabled());
    // Stored secrets are not put back into the form; the hint is the only sign that they exist.
    for (const QString &key : {u"clientId"_s, u"clientSecret"_s, u"presharedKey"_s}) {
        EXPECT_EQ(e->textField(key)->text(), QString()) << key.toStdString();
        EXPECT_EQ(hintUnder(e, key), u"Saved. Leave empty to keep."_s);
    }
    EXPECT_EQ(e->chainSubtitle()->text(), u"Next number "_s + Formats::ltr(u"1"_s) + u" · last UUID Not set"_s);

    // One typed credential turns the edit into a change of keys, which needs all three.
    type(e, u"clientId"_s, u"other"_s);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(errorUnder(e, u"clientSecret"_s), u"Required"_s);
    EXPECT_EQ(errorUnder(e, u"presharedKey"_s), u"Required"_s);
    EXPECT_FALSE(closed());

    // Emptying the field again returns to keeping the stored keys. The changed label proves that
    // the save really went through while the keys stayed the same.
    type(e, u"clientId"_s, QString());
    type(e, u"posName"_s, u"Till"_s);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }, 10000));
    EXPECT_EQ(runTask(pos()->profile(u"POS-1"_s))->label, u"Till"_s);
    EXPECT_EQ(runTask(pos()->credentials(u"POS-1"_s)), storedKeys());
}

TEST_F(PosDevicesTest, ADuplicateSerialStoresNothing)
{
    saveIssuer(true);
    saveDevice(u"POS-1"_s, true, u"Kept"_s);
    PosEditorPage *e = open();
    ASSERT_NE(e, nullptr);
    // Differs from the stored serial only by its blanks, so the clash shows up only after
    // trimming. The different client ID below would reveal credentials overwritten before the
    // refusal.
    fillNew(e, u" POS-1 "_s);
    type(e, u"clientId"_s, u"intruder"_s);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return message() == u"A POS with this serial number already exists"_s; }, 10000));
    // The editor stays open and usable, so the serial can be corrected and saved again.
    EXPECT_FALSE(closed());
    EXPECT_FALSE(e->busy());
    EXPECT_EQ(runTask(pos()->profile(u"POS-1"_s))->label, u"Kept"_s);
    EXPECT_EQ(runTask(pos()->credentials(u"POS-1"_s)), storedKeys());
}

TEST_F(PosDevicesTest, TestConnectionSignsInWithTheFormAsItStands)
{
    saveIssuer(true);
    PosEditorPage *e = open();
    ASSERT_NE(e, nullptr);
    // Without complete credentials nothing reaches the authority.
    type(e, u"clientId"_s, u"pos-client"_s);
    QTest::mouseClick(e->testButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(message(), u"Enter the POS credentials first"_s);
    EXPECT_TRUE(e->errorsShown());
    EXPECT_TRUE(logins().isEmpty());

    // The form is not validated first: a RIN that fails its rule does not stop the test.
    fillNew(e, u" POS-7 "_s);
    type(e, u"rin"_s, u"12"_s);
    // Blanks must be gone before these values become headers: " Android 14 " is sent as "Android
    // 14" and " m1 " as "m1".
    type(e, u"osVersion"_s, u" Android 14 "_s);
    type(e, u"modelFramework"_s, u" m1 "_s);
    QTest::mouseClick(e->testButton(), Qt::LeftButton);
    // Either outcome ends the wait, so a refused sign-in fails at the next line instead of running
    // into the timeout.
    ASSERT_TRUE(test::waitUntil([&] { return !e->busy() && (e->connected() || e->failureBanner()->isVisibleTo(e)); }, 10000));
    EXPECT_TRUE(e->connected());
    EXPECT_TRUE(e->connectedBanner()->isVisibleTo(e));
    const QList<RecordedRequest> requests = logins();
    // Exactly one: the earlier click without complete credentials sent nothing.
    ASSERT_EQ(requests.size(), 1);
    const RecordedRequest &login = requests.first();
    EXPECT_EQ(login.header("posserial"), QByteArray("POS-7"));
    EXPECT_EQ(login.header("pososversion"), QByteArray("Android 14"));
    EXPECT_EQ(login.header("posmodelframework"), QByteArray("m1"));
    EXPECT_EQ(login.header("presharedkey"), QByteArray(secrets::posPresharedKey));
    EXPECT_TRUE(runTask(pos()->profiles()).isEmpty()); // nothing stored by a test

    // A refusal becomes the banner; the connected one goes.
    api.refuseNextToken(u"invalid_presharedkey"_s);
    QTest::mouseClick(e->testButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !e->busy() && e->failureBanner()->isVisibleTo(e); }, 10000));
    EXPECT_FALSE(e->connected());
    EXPECT_FALSE(e->connectedBanner()->isVisibleTo(e));
    EXPECT_FALSE(e->failureBanner()->text().isEmpty());
}

TEST_F(PosDevicesTest, RemovingADeviceKeepsItsReceipts)
{
    const PosProfile device = saveDevice(u"POS-1"_s, true);
    PosProfile issuing = device;
    issuing.serial = u"POS-1"_s;
    // Issued while the device still exists, so its removal has a receipt that could be lost with
    // it.
    const LocalReceipt receipt = runTask(c().read(services->receipts.issueReceiptProvider)->issue(saleReceipt(), issuing, std::nullopt));
    PosEditorPage *e = open(u"POS-1"_s);
    ASSERT_NE(e, nullptr);
    QTest::mouseClick(e->removeButton(), Qt::LeftButton);
    // Cancelling must leave both the editor and the stored device in place.
    answerConfirm(false);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(runTask(pos()->profile(u"POS-1"_s)).has_value());

    QTest::mouseClick(e->removeButton(), Qt::LeftButton);
    answerConfirm(true);
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }, 10000));
    EXPECT_FALSE(runTask(pos()->profile(u"POS-1"_s)).has_value());
    // The credentials must go with the profile, otherwise they would remain in the key store
    // without a device.
    EXPECT_EQ(runTask(pos()->credentials(u"POS-1"_s)), std::nullopt);
    EXPECT_TRUE(runTask(c().read(services->receipts.receiptRepositoryProvider)->find(receipt.uuid)).has_value());
}

TEST_F(PosDevicesTest, ALoadFailureShowsRetryAndNothingCanBeSavedOrRemoved)
{
    saveDevice(u"POS-1"_s, true);
    // Renaming the table makes the load fail while the row stays intact, so renaming it back is
    // all the retry needs to succeed.
    sql(u"ALTER TABLE pos_devices RENAME TO pos_devices_away"_s);
    PosEditorPage *e = open(u"POS-1"_s);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->errorView(), nullptr);
    EXPECT_TRUE(e->errorView()->isVisibleTo(e));
    // With no profile loaded there is nothing sound to write or delete, so both buttons stay off
    // until a load succeeds.
    EXPECT_FALSE(e->removeButton()->isEnabled());
    EXPECT_FALSE(e->saveButton()->isEnabled());

    sql(u"ALTER TABLE pos_devices_away RENAME TO pos_devices"_s);
    // errorView() is typed more generally, so this cast relies on the editor showing an ErrorView
    // there.
    auto *retry = static_cast<ErrorView *>(e->errorView())->retryButton();
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return e->loaded(); }, 10000));
    settle();
    EXPECT_TRUE(e->form()->isVisibleTo(e));
    EXPECT_TRUE(e->removeButton()->isEnabled());
}

// A new device whose profile was stored but whose chain head was not goes on as that stored
// device: saving again updates it and sets the head.
TEST_F(PosDevicesTest, AFailedChainHeadLeavesTheEditorOnTheStoredDevice)
{
    saveIssuer(true);
    // Fires only for an UPDATE that sets last_uuid, so inserting the profile succeeds and just the
    // step that writes the head is refused.
    sql(u"CREATE TRIGGER refuse_head BEFORE UPDATE OF last_uuid ON pos_devices BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    PosEditorPage *e = open();
    ASSERT_NE(e, nullptr);
    fillNew(e, u"POS-5"_s);
    QTest::mouseClick(e->chainHeader(), Qt::LeftButton);
    type(e, u"chainHead"_s, kHead);
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    // isNew() turning false is the point: the editor has moved to the stored device. Waiting for
    // busy() alone could end before the save has begun.
    ASSERT_TRUE(test::waitUntil([&] { return !e->busy() && e->saveButton()->isEnabled() && !e->isNew(); }, 10000));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(runTask(pos()->profile(u"POS-5"_s)).has_value());
    EXPECT_EQ(e->titleBar()->titleLabel()->text(), u"POS-5"_s);
    EXPECT_TRUE(e->removeButton()->isVisible());

    sql(u"DROP TRIGGER refuse_head"_s);
    // The head is still in the form and is not typed again. If the editor still took the device
    // for a new one, this save would stop at the duplicate serial.
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }, 10000));
    EXPECT_EQ(runTask(pos()->chain(u"POS-5"_s)).lastUuid, kHead.toLower());
}

TEST_F(PosDevicesTest, ChoosingAnIndustryWithoutDeliveryClearsTheDefault)
{
    saveIssuer(true);
    PosEditorPage *e = open();
    ASSERT_NE(e, nullptr);
    e->industryField()->choose(1); // coffee and restaurants: delivery required
    settle();
    ASSERT_TRUE(e->deliveryField()->isVisibleTo(e));
    // Sets a value for the next step to clear; the ASSERT below makes sure it really reached the
    // profile.
    e->deliveryField()->choose(2);
    settle();
    ASSERT_EQ(e->profile()->defaultDeliveryMode, DeliveryMode::transportByOthers);
    e->industryField()->choose(2); // general services: no delivery
    settle();
    EXPECT_FALSE(e->deliveryField()->isVisibleTo(e));
    // Hiding the field is not enough: a value left in the profile would be saved although the user
    // can no longer see it.
    EXPECT_EQ(e->profile()->defaultDeliveryMode, std::nullopt);
    EXPECT_FALSE(e->field(u"syndicate"_s)->isVisibleTo(e));
}

// The section and the editor in the booted window, in the four looks.
class PosDevicesBootedTest : public BootedWindow
{
protected:
    // Writes nothing when the variable is unset or empty. The test then still checks that the
    // pages load in each look and size.
    void save(const QString &name)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            window->grab().save(QDir(folder).filePath(name + u".png"_s));
        }
    }
};

TEST_F(PosDevicesBootedTest, Screenshots)
{
    boot(true);
    // Waits until start-up has arrived at its own page, so that it does not interfere with the
    // navigation below.
    QTRY_COMPARE_WITH_TIMEOUT(router().location(), u"/dashboard"_s, test::scaled(kBootMs));
    const Look looks[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    auto pos = c().read(services().receipts.posRepositoryProvider);
    // The empty round must come first, because the devices stored for the full one stay in the
    // database. Two rounds in four looks give eight pictures of the list.
    for (const bool full : {false, true}) {
        if (full) {
            PosProfile one = receiptProfile();
            one.serial = u"POS-1"_s;
            one.label = u"Front desk"_s;
            one.thisDevice = true;
            runTask(pos->save(one));
            PosProfile two = receiptProfile();
            two.serial = u"POS-2"_s;
            two.industry = ReceiptIndustry::retail;
            runTask(pos->save(two));
        }
        for (const Look &look : looks) {
            useLook(look);
            resize(1100, 760);
            router().go(u"/settings?section=pos"_s);
            settle();
            // Looked up again after each navigation, since a page found earlier may have been
            // replaced.
            auto *page = window->findChild<PosDevicesPage *>();
            ASSERT_NE(page, nullptr);
            ASSERT_TRUE(test::waitUntil([&] { return page->rows().size() == (full ? 2 : 0) &&
                                                     page->state()->showing() == AsyncValueView::Showing::content; }, kBootMs));
            // The right rows are present by now; the short pause lets them be laid out and painted
            // before the picture is taken.
            QTest::qWait(50);
            save(u"pos-devices-%1-%2"_s.arg(full ? u"full"_s : u"empty"_s, look.suffix()));
        }
    }
    for (const Look &look : looks) {
        useLook(look);
        // A narrow and a wide window in each of the four looks give eight pictures of the editor.
        for (const int width : {600, 1100}) {
            resize(width, 900);
            auto *page = window->findChild<PosDevicesPage *>();
            ASSERT_NE(page, nullptr);
            QTest::mouseClick(page->addButton(), Qt::LeftButton);
            PosEditorPage *e = nullptr;
            ASSERT_TRUE(test::waitUntil([&] {
                FullScreenPage *top = FullScreenPage::top(window.get());
                e = top ? qobject_cast<PosEditorPage *>(top->content()) : nullptr;
                return e && e->loaded();
            }, kBootMs));
            // Saving the untouched new device is refused and brings up the error lines the picture
            // is meant to show. Nothing is stored, as the serial is empty.
            QTest::mouseClick(e->saveButton(), Qt::LeftButton);
            QTest::qWait(100);
            save(u"pos-editor-errors-%1-%2"_s.arg(width).arg(look.suffix()));
            // Closes the editor so that the list and its add button are reachable again in the
            // next round.
            e->close();
            settle();
        }
    }
}

} // namespace
} // namespace ravlo::test
