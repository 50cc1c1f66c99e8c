/*
 * Checks how application settings, signing settings, issuer profiles, editor modes and the signing
 * method are kept as text values under string keys. Tests save through the repository and read the
 * raw text back from the database, or plant raw text and load it through the repository. Together
 * they fix the rule for loading: a missing or unreadable value gives the default, while a failing
 * database gives an exception.
 */
#include "data/local/database/database_fixture.h"

#include "core/errors/failure.h"
#include "data/repositories/settings_repository_impl.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class SettingsRepositoryTest : public DatabaseTest
{
protected:
    // Creates the repository over the current db() when none exists. A test that reopens the
    // database must therefore reset m_repo first, or it would go on using the instance made
    // earlier.
    SettingsRepositoryImpl &repo()
    {
        if (!m_repo)
            m_repo = std::make_unique<SettingsRepositoryImpl>(db());
        return *m_repo;
    }
    // Reads the raw text past the repository, so a test can tell what is stored from what loading
    // makes of it.
    std::optional<QString> stored(const QString &key) { return runTask(db().readValue(key)); }
    void store(const QString &key, const QString &value) { runTask(db().writeValue(key, value)); }

    // Destroyed before the base fixture, so the repository goes away while the members of
    // DatabaseTest still exist.
    std::unique_ptr<SettingsRepositoryImpl> m_repo;
};

// Both defaults point at entries the profile really has: branch 0 and the second activity code.
// The Arabic name takes non-ASCII text through the JSON round trip, and rin tells profiles apart
// where a test stores several.
IssuerProfile sampleProfile(const QString &rin)
{
    IssuerProfile p;
    p.rin = rin;
    p.name = u"شركة النيل"_s;
    IssuerBranch branch;
    branch.branchId = u"0"_s;
    branch.label = u"Main"_s;
    branch.address.governate = u"Cairo"_s;
    p.branches = {branch};
    p.activityCodes = {u"4620"_s, u"4690"_s};
    p.defaultBranchId = u"0"_s;
    p.defaultActivityCode = u"4690"_s;
    return p;
}

TEST_F(SettingsRepositoryTest, AFreshDatabaseLoadsEveryDefault)
{
    EXPECT_EQ(runTask(repo().loadSettings()), AppSettings::defaults());
    EXPECT_EQ(runTask(repo().loadIssuerProfile(u"production"_s)), IssuerProfile());
    // An environment name may itself contain colons, although a colon also separates the key's
    // prefix from the environment.
    EXPECT_EQ(runTask(repo().loadIssuerProfile(u"custom:api.example.test:443"_s)), IssuerProfile());
    EXPECT_EQ(runTask(repo().loadEditorMode(u"invoice"_s)), EditorMode::simple);
    EXPECT_EQ(runTask(repo().loadEditorMode(u"receipt"_s)), EditorMode::simple);
    EXPECT_EQ(runTask(repo().loadSigningMethod()), SigningMethod::automatic);
    EXPECT_EQ(runTask(repo().loadSigningSettings()), SigningSettings::defaults());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values"_s), 0); // loading writes nothing
}

TEST_F(SettingsRepositoryTest, SavedValuesLoadBackUnderTheirKeys)
{
    AppSettings settings;
    settings.language = AppLanguage::en;
    settings.themeMode = AppThemeMode::dark;
    settings.defaultTaxRate = Decimal::parse(u"5.5"_s);
    settings.notificationPollMinutes = 15;
    runTask(repo().saveSettings(settings));

    SigningSettings signing;
    signing.libraryPath = u"/usr/lib/libtoken.so"_s;
    signing.slotId = 3;
    signing.rememberPin = true;
    signing.certificateAttribute = SigningCertificateStyle::rfc5035;
    runTask(repo().saveSigningSettings(signing));

    runTask(repo().saveIssuerProfile(u"production"_s, sampleProfile(u"100200300"_s)));
    runTask(repo().saveEditorMode(u"invoice"_s, EditorMode::professional));
    runTask(repo().saveSigningMethod(SigningMethod::token));

    // Objects are stored as the dump of their JSON, enumerations as a bare word. The keys and
    // words are compared literally because changing one would leave values saved earlier
    // unreadable or unfound.
    EXPECT_EQ(stored(u"app_settings"_s), QString::fromStdString(settings.toJson().dump()));
    EXPECT_EQ(stored(u"signing_settings"_s), QString::fromStdString(signing.toJson().dump()));
    EXPECT_EQ(stored(u"issuer_profile:production"_s),
              QString::fromStdString(sampleProfile(u"100200300"_s).toJson().dump()));
    EXPECT_EQ(stored(u"editor_mode:invoice"_s), u"professional"_s);
    EXPECT_EQ(stored(u"signing_method"_s), u"token"_s);

    // Reopening and then dropping the repository makes the loads below start from a new instance,
    // so they have to come from the database and not from anything the old one remembered.
    reopen();
    m_repo.reset();
    EXPECT_EQ(runTask(repo().loadSettings()), settings);
    EXPECT_EQ(runTask(repo().loadSigningSettings()), signing);
    EXPECT_EQ(runTask(repo().loadIssuerProfile(u"production"_s)), sampleProfile(u"100200300"_s));
    EXPECT_EQ(runTask(repo().loadEditorMode(u"invoice"_s)), EditorMode::professional);
    // Only the invoice mode was saved. The receipt mode has its own key and keeps its default.
    EXPECT_EQ(runTask(repo().loadEditorMode(u"receipt"_s)), EditorMode::simple);
    EXPECT_EQ(runTask(repo().loadSigningMethod()), SigningMethod::token);

    // The automatic method is stored as "auto", and a second save replaces the value.
    runTask(repo().saveSigningMethod(SigningMethod::automatic));
    EXPECT_EQ(stored(u"signing_method"_s), u"auto"_s);
    EXPECT_EQ(runTask(repo().loadSigningMethod()), SigningMethod::automatic);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM key_values WHERE key = 'signing_method'"_s), 1);
}

TEST_F(SettingsRepositoryTest, IssuerProfilesOfEnvironmentsAreIndependent)
{
    runTask(repo().saveIssuerProfile(u"production"_s, sampleProfile(u"111"_s)));
    runTask(repo().saveIssuerProfile(u"preprod"_s, sampleProfile(u"222"_s)));
    // The second save for production replaces 111 with 333 and must leave the 222 of preprod
    // alone. An environment that was never saved gives an empty profile, not that of a neighbour.
    runTask(repo().saveIssuerProfile(u"production"_s, sampleProfile(u"333"_s)));

    EXPECT_EQ(runTask(repo().loadIssuerProfile(u"production"_s)).rin, u"333"_s);
    EXPECT_EQ(runTask(repo().loadIssuerProfile(u"preprod"_s)).rin, u"222"_s);
    EXPECT_EQ(runTask(repo().loadIssuerProfile(u"testing"_s)), IssuerProfile());
}

TEST_F(SettingsRepositoryTest, UnreadableValuesLoadTheDefaultAndStayStored)
{
    struct Case
    {
        QString key;
        QString text;
    };
    // The cases cover broken JSON, JSON of the wrong shape, an unknown enumeration value and a
    // member of the wrong type. The plain words are matched exactly, without trimming or folding
    // case: "Token" is not token, and "automatic" is refused because the stored word is auto.
    const QList<Case> cases = {
        {u"app_settings"_s, u"not json"_s},
        {u"app_settings"_s, u"[1,2]"_s},
        {u"app_settings"_s, u"{\"language\":\"fr\"}"_s},
        {u"app_settings"_s, u"{\"language\":\"en\""_s}, // cut short
        {u"issuer_profile:production"_s, u"{\"rin\":5}"_s},
        {u"issuer_profile:production"_s, u"\"text\""_s},
        {u"signing_settings"_s, u"{\"rememberPin\":\"yes\"}"_s},
        {u"signing_settings"_s, u""_s},
        {u"editor_mode:invoice"_s, u"Professional"_s},
        {u"editor_mode:invoice"_s, u" professional"_s},
        {u"signing_method"_s, u"Token"_s},
        {u"signing_method"_s, u"automatic"_s},
    };
    // Each case runs all the loaders, not just the one whose key is damaged, so none of them may
    // throw over the planted text.
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.key + u" = "_s + c.text).toStdString());
        store(c.key, c.text);
        EXPECT_EQ(runTask(repo().loadSettings()), AppSettings::defaults());
        EXPECT_EQ(runTask(repo().loadIssuerProfile(u"production"_s)), IssuerProfile());
        EXPECT_EQ(runTask(repo().loadSigningSettings()), SigningSettings::defaults());
        EXPECT_EQ(runTask(repo().loadEditorMode(u"invoice"_s)), EditorMode::simple);
        EXPECT_EQ(runTask(repo().loadSigningMethod()), SigningMethod::automatic);
        // Loading must not write the default back over text it could not read; the original stays
        // available.
        EXPECT_EQ(stored(c.key), c.text);
        // Removes the planted value, so the next case again starts with a single bad key.
        runTask(db().deleteValue(c.key));
    }
}

TEST_F(SettingsRepositoryTest, ErrorsOfTheStoreReachTheCallerInsteadOfADefault)
{
    runTask(repo().saveSettings(AppSettings::defaults()));
    // Closing the database makes each later access fail, unlike a missing key. No signing method
    // was ever saved, so a loader that treated the failure as "nothing stored" would return
    // automatic here instead of throwing. Saving must report the failure too, or the caller would
    // believe the value was kept.
    runTask(db().close());

    EXPECT_THROW(runTask(repo().loadSettings()), StorageFailure);
    EXPECT_THROW(runTask(repo().loadSigningMethod()), StorageFailure);
    EXPECT_THROW(runTask(repo().saveEditorMode(u"invoice"_s, EditorMode::simple)), StorageFailure);
}

} // namespace
} // namespace ravlo::test
