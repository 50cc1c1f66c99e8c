/*
 * Edits the issuer profile page through its fields, chips and buttons and compares three things:
 * what the page shows, its working copy, and the profile stored under issuer_profile: plus the
 * environment key. connect() selects the environment and open() hosts the page; the helpers that
 * read or save the page need open() first. With no connection the key is "none", which most tests
 * use. Branch removals are queued, so settle() has to run before the branch list is read again.
 * store() saves through the provider, which lets an open page react to a profile that did not come
 * from it.
 */
#include "widgets/setup/page_fixture.h"

#include "presentation/features/settings/view/issuer_profile_page.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/synced_text_field.h"
#include "widgets/geometry_check.h"
#include "support/time_scale.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class IssuerProfilePageTest : public PageFixture
{
protected:
    // Makes no page, so it can also change the environment underneath one that is open. The
    // profile is loaded after the connection, because which profile is read depends on the
    // environment.
    void connect(const EtaEnvironment &environment)
    {
        auto repository = c().read(services->data.connectionRepositoryProvider);
        runTask(repository->save(ConnectionConfig{environment, {u"id"_s, u"secret-value"_s}, std::nullopt}));
        c().invalidate(services->data.connectionProvider);
        loaded(services->data.connectionProvider);
        loaded(services->settings.issuerProfileProvider);
        QApplication::processEvents();
    }

    IssuerProfilePage *open()
    {
        loaded(services->data.connectionProvider);
        loaded(services->settings.issuerProfileProvider);
        page = host(new IssuerProfilePage(*services));
        EXPECT_TRUE(page->working().has_value());
        return page;
    }

    // Goes through the provider's holder and not straight to the database, so that an open page
    // hears of the new profile.
    void store(const IssuerProfile &profile)
    {
        runTask(c().read(services->settings.issuerProfileProvider.holder())->save(profile));
        QApplication::processEvents();
    }

    // The key is the environment's: "none", "preprod" or "production". An empty result means that
    // no profile was ever saved there, which is not the same as a saved empty one.
    std::optional<IssuerProfile> storedProfile(const QString &key)
    {
        const auto text = stored(u"issuer_profile:"_s + key);
        if (!text)
            return std::nullopt;
        return IssuerProfile::fromJson(Json::parse(text->toStdString()));
    }

    static void type(SyncedTextField *field, const QString &text)
    {
        field->lineEdit()->selectAll();
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        // Key by key, with any script's characters.
        for (const QChar ch : text) {
            // Key code 0 with the character as the event's text: the line edit inserts the text,
            // so no key code is needed for Arabic letters or digits. One event is sent for each
            // UTF-16 unit.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field->lineEdit(), &press);
        }
    }

    void save()
    {
        runTask(page->save());
        QApplication::processEvents();
    }

    // Queued edits (removals, picks) land.
    static void settle()
    {
        // The second round delivers what handling the first one may have posted.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // In the working copy's order and with repeated ids kept, so a comparison shows duplicates
    // too.
    QStringList ids() const
    {
        QStringList out;
        for (const IssuerBranch &b : page->working()->branches)
            out << b.branchId;
        return out;
    }

    // One entry for each branch editor, true where it carries the default chip. This is what the
    // user sees, which can differ from the defaultBranchId in the working copy.
    QList<bool> shownDefaults() const
    {
        QList<bool> out;
        for (BranchEditor *e : page->branchEditors())
            out << (e->defaultChip() != nullptr);
        return out;
    }

    IssuerProfilePage *page = nullptr;
};

TEST_F(IssuerProfilePageTest, AProfileWithoutBranchesOpensWithTheHeadOfficeInTheLanguageAndSavesIt)
{
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // The language is set before the page opens, because the head office gets its label then.
        applyLook(Look{arabic, false}, nullptr);
        open();
        ASSERT_EQ(page->branchEditors().size(), 1);
        EXPECT_EQ(shownDefaults(), QList<bool>{true});
        // The last branch cannot be removed. isHidden() asks for the button's own state, so a
        // parent that is not on screen does not make the check pass.
        EXPECT_TRUE(page->branchEditors().first()->removeButton()->isHidden());
        save();
        const auto saved = storedProfile(u"none"_s);
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(saved->branches.size(), 1);
        EXPECT_EQ(saved->branches.first().branchId, u"0"_s);
        EXPECT_EQ(saved->branches.first().label, arabic ? u"المركز الرئيسي"_s : u"Head office"_s);
        EXPECT_EQ(saved->branches.first().address, AddressDraft{});
        EXPECT_EQ(saved->defaultBranchId, u"0"_s);
        if (!arabic) { // the bar still shows the first message on the second pass
            EXPECT_EQ(message(), u"Issuer profile saved"_s);
        }
        // The page goes before the empty profile is stored, so the second pass starts with no
        // branches and with no old page listening. The pointer is stale until open() sets it
        // again.
        delete page;
        store(IssuerProfile{});
    }
}

TEST_F(IssuerProfilePageTest, TheRinShowsItsErrorUnlessNineDigitsOrEmptyAndIsStoredTrimmed)
{
    const struct
    {
        const char *name;
        QString typed;
        bool error;
        QString stored;
    } cases[] = {
        {"eight digits", u"12345678"_s, true, u"12345678"_s},
        {"nine digits", u"123456789"_s, false, u"123456789"_s},
        {"nine digits between spaces", u" 123456789 "_s, false, u"123456789"_s},
        {"empty", u""_s, false, u""_s},
        {"Arabic-Indic digits", u"١٢٣٤٥٦٧٨٩"_s, true, u"١٢٣٤٥٦٧٨٩"_s},
    };
    open();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        type(page->rinField(), k.typed);
        // Comparing the text test with the flag checks both ways: the error must appear where it
        // is due and be absent elsewhere. The Arabic-Indic case has nine digits and still fails,
        // so only 0 to 9 count.
        EXPECT_EQ(page->rinField()->shell()->lineText() == u"Must be a 9-digit registration number"_s, k.error);
        save(); // never refused
        // Trimming takes the eleven characters of " 123456789 " down to nine. Invalid numbers are
        // stored just as they were typed.
        EXPECT_EQ(storedProfile(u"none"_s)->rin, k.stored);
    }
}

TEST_F(IssuerProfilePageTest, BranchesAreAddedRemovedAndChosenByTheirIds)
{
    IssuerProfile profile;
    profile.branches = {{u"0"_s, u"Main"_s, {}}, {u"1"_s, u"North"_s, {}}, {u"2"_s, u"South"_s, {}}};
    profile.defaultBranchId = u"1"_s;
    store(profile);
    open();
    EXPECT_EQ(shownDefaults(), (QList<bool>{false, true, false}));
    for (BranchEditor *e : page->branchEditors())
        EXPECT_FALSE(e->removeButton()->isHidden());

    // The default goes with its branch: the first one shows as the default, by id.
    QTest::mouseClick(page->branchEditors().at(1)->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(ids(), (QStringList{u"0"_s, u"2"_s}));
    // The working copy still names the removed branch. Only the display falls back to the first
    // one, so the id is not rewritten by a removal.
    EXPECT_EQ(page->working()->defaultBranchId, u"1"_s);
    EXPECT_EQ(shownDefaults(), (QList<bool>{true, false}));

    // Ids may repeat: the new one is numbered by the count.
    QTest::mouseClick(page->addBranchButton(), Qt::LeftButton);
    // Two branches were left, so the new one is given the id 2, next to the 2 that is already
    // there.
    EXPECT_EQ(ids(), (QStringList{u"0"_s, u"2"_s, u"2"_s}));

    // The id 2 now belongs to two branches, and it is the id, not the position, that is kept as
    // the default.
    QTest::mouseClick(page->branchEditors().at(1)->makeDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(page->working()->defaultBranchId, u"2"_s);
    // Field 2 holds the governate and field 0 the branch id. The governate keeps its trailing
    // space in the working copy, while " 7 " becomes "7".
    type(page->branchEditors().at(0)->field(2), u"Cairo "_s);
    type(page->branchEditors().at(0)->field(0), u" 7 "_s);
    EXPECT_EQ(page->working()->branches.at(0).address.governate, u"Cairo "_s);
    EXPECT_EQ(page->working()->branches.at(0).branchId, u"7"_s);

    // From three branches to one. The editors are asked for again on each pass, as the list
    // changes with every removal.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(page->branchEditors().last()->removeButton(), Qt::LeftButton);
        settle();
    }
    ASSERT_EQ(page->branchEditors().size(), 1);
    EXPECT_TRUE(page->branchEditors().first()->removeButton()->isHidden());
    // The branch left has the id 7 and the default is still 2, which matches nothing, so the first
    // branch shows as the default again.
    EXPECT_EQ(shownDefaults(), QList<bool>{true});
    save();
    EXPECT_EQ(storedProfile(u"none"_s), page->working());
}

// A long activity is cut with an ellipsis where its chip is short, whole in the chip's tooltip.
TEST_F(IssuerProfilePageTest, ALongActivityIsElidedWithItsWholeTextInTheTooltip)
{
    IssuerProfile profile;
    profile.activityCodes = {u"4620"_s};
    store(profile);
    open();
    // Narrow enough that the description cannot fit in the chip. The page is given the window's
    // size directly, and settle() lets the new layout and the cut text arrive.
    window->resize(360, 760);
    page->setGeometry(window->rect());
    settle();
    ASSERT_EQ(page->activityChips().size(), 1);
    QPushButton *chip = page->activityChips().first();
    ASSERT_TRUE(tables()->activity(u"4620"_s));
    const QString whole = u"4620 · "_s + tables()->activity(u"4620"_s)->description(u"en");
    EXPECT_TRUE(chip->text().endsWith(QChar(0x2026))) << chip->text().toStdString();
    // Without its last character, the ellipsis, the chip's text must be an unaltered beginning of
    // the whole.
    EXPECT_TRUE(whole.startsWith(chip->text().chopped(1)));
    // The profile names no default activity, yet its only chip is described as the default.
    EXPECT_EQ(chip->toolTip(), whole + u"\nDefault activity"_s);
    EXPECT_EQ(faultText(chip->parentWidget()), std::string());
}

TEST_F(IssuerProfilePageTest, ActivityCodesAreAddedOnceAndTheDefaultFollowsThem)
{
    const QList<CodeEntry> &activities = tables()->activities();
    // Two real codes are needed: one to add now and another to take the default's place at the
    // end.
    ASSERT_GE(activities.size(), 2);
    const QString first = activities.at(0).code;
    const QString second = activities.at(1).code;
    IssuerProfile profile;
    profile.activityCodes = {u"0000"_s}; // not in the table
    store(profile);
    open();
    ASSERT_EQ(page->activityChips().size(), 1);
    // A code missing from the table has no description, so the text ends right after the
    // separator. It stays in the profile all the same.
    EXPECT_EQ(page->activityChips().first()->text(), u"0000 · "_s);
    EXPECT_EQ(page->activityChips().first()->toolTip(), u"Default activity"_s);

    CodePickerField *picker = page->activityPicker();
    page->chooseActivity(first);
    EXPECT_EQ(page->working()->activityCodes, (QStringList{u"0000"_s, first}));
    // The code 0000 was only shown as the default and never stored as one, so the first activity
    // chosen takes the empty place.
    EXPECT_EQ(page->working()->defaultActivityCode, first);
    EXPECT_NE(page->activityPicker(), picker); // made again, empty
    EXPECT_TRUE(page->activityChips().last()->isChecked());
    EXPECT_EQ(page->activityChips().last()->text(),
              first + u" · "_s + activities.at(0).description(u"en"));

    // Neither a code already in the list nor an unknown one changes anything, and the same picker
    // staying in place shows that the page was not rebuilt for them.
    picker = page->activityPicker();
    page->chooseActivity(first);
    page->chooseActivity(u"not-a-code"_s);
    EXPECT_EQ(page->working()->activityCodes, (QStringList{u"0000"_s, first}));
    EXPECT_EQ(page->activityPicker(), picker);

    QTest::mouseClick(page->activityChips().first(), Qt::LeftButton);
    EXPECT_EQ(page->working()->defaultActivityCode, u"0000"_s);
    QTest::mouseClick(page->findChildren<QToolButton *>(u"removeActivity"_s).first(), Qt::LeftButton);
    EXPECT_EQ(page->working()->activityCodes, QStringList{first});
    // Removing the default leaves none stored; it does not pass to the activity that remains. The
    // next one chosen then becomes the default.
    EXPECT_EQ(page->working()->defaultActivityCode, std::nullopt);
    page->chooseActivity(second);
    EXPECT_EQ(page->working()->defaultActivityCode, second);
}

TEST_F(IssuerProfilePageTest, ANewerStoredProfileReplacesOnlyAnUneditedCopy)
{
    open();
    IssuerProfile synced;
    synced.name = u"From sync"_s;
    store(synced);
    EXPECT_EQ(page->nameField()->text(), u"From sync"_s);
    // Once edited, the copy is the user's: the second store must change neither it nor the field.
    type(page->nameField(), u"Typed"_s);
    synced.name = u"Later"_s;
    store(synced);
    EXPECT_EQ(page->working()->name, u"Typed"_s);
    EXPECT_EQ(page->nameField()->text(), u"Typed"_s);
}

// Edits kept through a change of environment belong to the one they were taken under. Both
// environments' profiles are equal here, so the change shows in no profile state.
TEST_F(IssuerProfilePageTest, EditsKeptThroughAnEnvironmentChangeAreSavedUnderTheirOwnEnvironment)
{
    // The order matters: the edit is made under preprod, and the environment changes while it is
    // still unsaved.
    connect(EtaEnvironment::preprod());
    open();
    type(page->nameField(), u"Preprod Co"_s);
    connect(EtaEnvironment::production());
    EXPECT_EQ(c().read(services->data.environmentKeyProvider), u"production"_s);
    EXPECT_EQ(page->working()->name, u"Preprod Co"_s);
    // The page remembers the environment its working copy came from, and save() writes there and
    // not under the current one.
    EXPECT_EQ(page->workingKey(), u"preprod"_s);
    save();
    EXPECT_EQ(storedProfile(u"preprod"_s)->name, u"Preprod Co"_s);
    EXPECT_FALSE(storedProfile(u"production"_s).has_value());
    EXPECT_EQ(c().read(services->settings.issuerProfileProvider).value, IssuerProfile{});
    // The page goes on with the current environment.
    EXPECT_TRUE(test::waitUntil([&] { return page->workingKey() == u"production"_s; }, 20000));
    // Production's profile is empty, so the preprod name must not linger in the field after the
    // switch.
    EXPECT_EQ(page->nameField()->text(), QString());
}

TEST_F(IssuerProfilePageTest, AStoreThatFailsShowsItsSentenceAndKeepsTheEdits)
{
    open();
    runTask(database->run([](SqlSession &s) {
        // The pattern covers the profile of every environment and leaves other keys writable.
        s.execute(u"CREATE TRIGGER refuse_profile BEFORE INSERT ON key_values WHEN NEW.key LIKE 'issuer_profile:%' "
                  "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"_s);
    }));
    type(page->nameField(), u"Kept"_s);
    // A real click instead of save(), so that the button's own busy state is covered: after the
    // failure it has to be enabled again.
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !message().isEmpty(); }, 20000));
    EXPECT_NE(message(), u"Issuer profile saved"_s);
    EXPECT_EQ(page->working()->name, u"Kept"_s);
    EXPECT_FALSE(page->saving());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_FALSE(stored(u"issuer_profile:none"_s).has_value());
}

TEST_F(IssuerProfilePageTest, Screenshots)
{
    if (qEnvironmentVariable("RAVLO_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS not set";
    IssuerProfile profile;
    // Eight digits, so the pictures include the error under the registration number.
    profile.rin = u"12345678"_s;
    profile.name = u"Nile Trading"_s;
    profile.activityCodes = {tables()->activities().at(0).code};
    profile.defaultActivityCode = profile.activityCodes.first();
    profile.branches = {{u"0"_s, u"Head office"_s, {}}, {u"1"_s, u"Alexandria"_s, {}}};
    // Stored before any page is built; the factory below makes each page from this profile.
    store(profile);
    saveScreenshots(u"settings-issuer"_s, {900, 900}, [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<IssuerProfilePage>(*services);
    });
}

} // namespace
} // namespace ravlo::test
