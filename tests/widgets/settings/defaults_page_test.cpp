/*
 * Types into the defaults page and follows each value from the field to the page's working copy
 * and on to the JSON stored under app_settings. open() prepares the connection and the providers
 * and must come before save(), which uses the page it leaves behind. storedSettings() reads the
 * row itself, so it shows what was written and not what the page believes. storeSettings() saves
 * through the provider while a page may be open, as a change from elsewhere would, and the page's
 * answer depends on whether it holds edits.
 */
#include "widgets/setup/page_fixture.h"

#include "presentation/features/settings/view/defaults_page.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/synced_text_field.h"

#include <QComboBox>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class DefaultsPageTest : public PageFixture
{
protected:
    // With erp true a connection with credentials is stored first, which makes the brick field
    // visible and subject to its rule; with false the field is hidden. Both providers are loaded
    // before the page is built, because the working copy is expected as soon as it is hosted.
    DefaultsPage *open(bool erp)
    {
        if (erp) {
            auto repository = c().read(services->data.connectionRepositoryProvider);
            runTask(repository->save(ConnectionConfig{EtaEnvironment::preprod(), {u"id"_s, u"secret-value"_s}, std::nullopt}));
            // The repository was written without the provider, which would otherwise keep its
            // earlier value.
            c().invalidate(services->data.connectionProvider);
        }
        loaded(services->data.connectionProvider);
        loaded(services->settings.appSettingsProvider);
        page = host(new DefaultsPage(*services));
        EXPECT_TRUE(page->working().has_value());
        return page;
    }

    // Reads the current settings, changes them and saves the whole, so fields the callback leaves
    // alone keep their values.
    void storeSettings(const std::function<void(AppSettings &)> &change)
    {
        AppSettings settings = *loaded(services->settings.appSettingsProvider).value;
        change(settings);
        runTask(c().read(services->settings.appSettingsProvider.holder())->save(settings));
        QApplication::processEvents();
    }

    // A missing row is recorded as a failure and answered with default settings, so the caller's
    // own checks still run instead of reading an empty optional.
    AppSettings storedSettings()
    {
        const auto text = stored(u"app_settings"_s);
        EXPECT_TRUE(text.has_value());
        return text ? AppSettings::fromJson(Json::parse(text->toStdString())) : AppSettings();
    }

    // The old text is deleted by a key of its own, since typing an empty string sends no keys and
    // would leave the field as it was.
    static void type(SyncedTextField *field, const QString &text)
    {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(field->lineEdit(), text);
    }

    // Runs the page's save to its end, so the message and the stored row can be checked at once
    // without polling.
    void save()
    {
        runTask(page->save());
        QApplication::processEvents();
    }

    // Matches the item's data, or a text that starts with the value and a space. The space
    // matters: "V1" finds "V1 name" but not "V10 name". Returns -1 when no item fits.
    static int indexOf(SelectField *field, const QString &value)
    {
        for (int i = 0; i < field->comboBox()->count(); ++i) {
            if (field->comboBox()->itemData(i).toString() == value || field->comboBox()->itemText(i).startsWith(value + u" "_s))
                return i;
        }
        return -1;
    }

    // Null until open() has run.
    DefaultsPage *page = nullptr;
};

TEST_F(DefaultsPageTest, TheBrickIsEightDigitsOrBlank)
{
    const struct
    {
        const char *name;
        QString typed;
        std::optional<QString> stored; // none: refused
    } cases[] = {
        {"blank", u""_s, u""_s},
        {"eight digits between spaces", u" 12345678 "_s, u"12345678"_s},
        {"seven digits", u"1234567"_s, std::nullopt},
        {"nine digits", u"123456789"_s, std::nullopt},
    };
    // Credentials are needed here: the brick is judged only while its field is shown. One page
    // serves all the cases, so each starts from the text the last one left.
    open(true);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Without this a refused case would find the row of an accepted case before it and seem to
        // have saved.
        runTask(database->run([](SqlSession &s) { s.execute(u"DELETE FROM key_values WHERE key = 'app_settings'"_s); }));
        type(page->brickField(), k.typed);
        save();
        if (k.stored) {
            EXPECT_EQ(storedSettings().defaultParentCode, *k.stored);
            EXPECT_EQ(message(), u"Defaults saved"_s);
            EXPECT_EQ(page->working()->defaultParentCode, k.typed); // kept as typed
        } else {
            EXPECT_FALSE(stored(u"app_settings"_s).has_value());
            EXPECT_EQ(page->brickField()->shell()->lineText(), u"8 digits (a GS1 GPC brick)"_s);
        }
    }
}

TEST_F(DefaultsPageTest, ATaxTypeTakesItsFirstSubtypeAndKeepsTheRate)
{
    open(false);
    type(page->brickField(), QString()); // hidden, untouched
    page->rateField()->lineEdit()->selectAll();
    QTest::keyClicks(page->rateField()->lineEdit(), u"10"_s);
    const auto tables = PageFixture::tables();
    const QString t1 = tables->taxTypes().first().code;
    const QList<TaxSubtypeInfo> subtypes = tables->subtypesOf(t1);
    ASSERT_FALSE(subtypes.isEmpty());
    // Ends as the last tax type that has no subtypes, or stays empty when every type has some; the
    // second half of the test is then skipped.
    QString without;
    for (const TaxTypeInfo &t : tables->taxTypes()) {
        if (tables->subtypesOf(t.code).isEmpty())
            without = t.code;
    }
    page->taxTypeField()->choose(indexOf(page->taxTypeField(), t1));
    EXPECT_EQ(page->working()->defaultTaxType, t1);
    EXPECT_EQ(page->working()->defaultTaxSubtype, subtypes.first().code);
    EXPECT_EQ(page->working()->defaultTaxRate, Decimal(10));
    if (!without.isEmpty()) {
        page->taxTypeField()->choose(indexOf(page->taxTypeField(), without));
        // The subtype of the earlier type must not stay behind under a type that has none, while
        // the rate of 10 survives both changes.
        EXPECT_EQ(page->working()->defaultTaxSubtype, QString());
        EXPECT_EQ(page->working()->defaultTaxRate, Decimal(10));
    }
}

TEST_F(DefaultsPageTest, EmptiedNumbersFallBackToTheirDefaults)
{
    // Both values differ from the fallbacks, 10 against 14 and 50000 against 25000, so a field
    // that was not emptied cannot pass for one that was.
    storeSettings([](AppSettings &s) {
        s.defaultTaxRate = Decimal(10);
        s.receiverIdThreshold = Decimal(50000);
    });
    open(false);
    for (DecimalField *field : {page->rateField(), page->thresholdField()}) {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    }
    save();
    const AppSettings s = storedSettings();
    // An emptied field is stored as no value, not as zero; the effective getters supply the number
    // when it is read.
    EXPECT_EQ(s.defaultTaxRate, std::nullopt);
    EXPECT_EQ(s.effectiveTaxRate(), Decimal(14));
    EXPECT_EQ(s.receiverIdThreshold, std::nullopt);
    EXPECT_EQ(s.effectiveReceiverIdThreshold(), Decimal(25000));
}

TEST_F(DefaultsPageTest, StoredValuesOutsideTheChoicesStayAsTheyAre)
{
    storeSettings([](AppSettings &s) {
        s.notificationPollMinutes = 7;
        s.defaultDocumentVersion = u"1.1"_s;
    });
    open(false);
    // Seven minutes is not among the choices, so the field shows no value instead of the nearest
    // one.
    EXPECT_EQ(page->intervalField()->shownValue(), std::nullopt);
    EXPECT_EQ(page->versionShell()->lineText(), u"1.0 · requires an eSeal signature"_s);
    // An edit to another field gives the save something to write. It writes the whole settings,
    // which is where the 7 and the "1.1" could be lost to what the fields show.
    type(page->prefixField(), u"SAL-"_s);
    save();
    const AppSettings s = storedSettings();
    EXPECT_EQ(s.notificationPollMinutes, 7);
    EXPECT_EQ(s.defaultDocumentVersion, u"1.1"_s);
    EXPECT_EQ(s.internalIdPrefix, u"SAL-"_s);
}

// Without complete credentials the brick is hidden and not judged: another device's invalid brick
// does not keep the other defaults from being saved.
TEST_F(DefaultsPageTest, AHiddenBrickIsStoredUnchanged)
{
    // Three digits, which the eight-digit rule would refuse if the field were visible.
    storeSettings([](AppSettings &s) { s.defaultParentCode = u"123"_s; });
    open(false);
    EXPECT_FALSE(page->brickField()->isVisible());
    type(page->prefixField(), u"SAL-"_s);
    save();
    EXPECT_EQ(storedSettings().defaultParentCode, u"123"_s);
    EXPECT_EQ(storedSettings().internalIdPrefix, u"SAL-"_s);
    EXPECT_EQ(message(), u"Defaults saved"_s);
}

TEST_F(DefaultsPageTest, ANewerStoredValueReplacesOnlyAnUneditedCopy)
{
    open(false);
    storeSettings([](AppSettings &s) { s.internalIdPrefix = u"FROM-SYNC-"_s; });
    EXPECT_EQ(page->prefixField()->text(), u"FROM-SYNC-"_s);
    // From the first key typed the working copy counts as edited, and the later store below no
    // longer replaces it.
    type(page->prefixField(), u"TYPED-"_s);
    storeSettings([](AppSettings &s) { s.internalIdPrefix = u"LATER-"_s; });
    EXPECT_EQ(page->working()->internalIdPrefix, u"TYPED-"_s);
}

TEST_F(DefaultsPageTest, AStoreThatFailsShowsItsSentenceAndKeepsTheEdits)
{
    open(false);
    // The trigger makes SQLite abort the insert of the settings row alone, so the save fails in
    // the database while reads go on working.
    runTask(database->run([](SqlSession &s) {
        s.execute(u"CREATE TRIGGER refuse_settings BEFORE INSERT ON key_values WHEN NEW.key = 'app_settings' "
                  "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
    }));
    type(page->prefixField(), u"KEPT-"_s);
    save();
    // Only that some sentence other than the success one appears is fixed here, not its wording.
    EXPECT_FALSE(message().isEmpty());
    EXPECT_NE(message(), u"Defaults saved"_s);
    EXPECT_EQ(page->working()->internalIdPrefix, u"KEPT-"_s);
    EXPECT_EQ(page->prefixField()->text(), u"KEPT-"_s);
}

TEST_F(DefaultsPageTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS not set";
    open(true);
    type(page->brickField(), u"1234"_s);
    save();
    // The member pointer is left dangling by the delete below; nothing after it may use page, and
    // the screenshots build pages of their own.
    page->setParent(nullptr);
    delete page;
    saveScreenshots(u"settings-defaults"_s, {900, 760}, [&]() -> std::unique_ptr<QWidget> {
        auto made = std::make_unique<DefaultsPage>(*services);
        return made;
    });
}

} // namespace
} // namespace ravlo::test
