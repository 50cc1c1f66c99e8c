/*
 * Drives the issuer section of the invoice editor through its own fields and checks both what it
 * shows and what it writes to the draft. Each test first saves an issuer profile through the
 * settings provider, because the saved branches decide which controls the section offers, and then
 * hosts the section. Typing, choosing and blurring go through the widgets, and the outcome is read
 * back from the draft, from the set of touched paths and from the widgets themselves.
 */
#include "widgets/invoice_editor/section_fixture.h"

#include "presentation/app/router/router.h"
#include "presentation/features/invoice_editor/view/issuer_section.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_detail.h"
#include "presentation/widgets/receiver_block.h"
#include "support/time_scale.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class IssuerSectionTest : public SectionTest
{
protected:
    // The country XX differs from the EG that the branch test expects, so a section that merely
    // copied the branch's country would fail there.
    static AddressDraft alexandria()
    {
        AddressDraft a;
        a.governate = u"Alexandria"_s;
        a.regionCity = u"Smouha"_s;
        a.street = u"Fawzy Moaz"_s;
        a.buildingNumber = u"7"_s;
        a.country = u"XX"_s;
        return a;
    }
    // Replaces the whole profile, branches included. The provider is loaded before its holder is
    // asked to save. A test may call this again while a section is open to see it follow the
    // change.
    void saveBranches(QList<IssuerBranch> branches)
    {
        IssuerProfile profile;
        profile.rin = u"100200300"_s;
        profile.name = u"Seller Co"_s;
        profile.branches = std::move(branches);
        loaded(services->settings.issuerProfileProvider);
        runTask(c().read(services->settings.issuerProfileProvider.holder())->save(profile));
    }
    IssuerSection *openSection() { return host(new IssuerSection); }
    // A card without a subtitle reads as an empty string here.
    QString subtitle(IssuerSection *s) { return s->card()->subtitle().value_or(QString()); }
};

TEST_F(IssuerSectionTest, BranchDropDownReplacesTheAddressAndSetsEgypt)
{
    saveBranches({IssuerBranch{u"01"_s, u"Head office"_s, cairo()}, IssuerBranch{u"02"_s, QString(), alexandria()}});
    IssuerSection *s = openSection();
    // Two branches swap the free-text branch id for the drop-down; with a single branch it is the
    // other way round.
    ASSERT_TRUE(s->branchIdField()->isHidden());
    ASSERT_FALSE(s->branchField()->isHidden());
    QComboBox *combo = s->branchField()->comboBox();
    ASSERT_EQ(combo->count(), 2);
    // Each part isolated, so that an Arabic name keeps its place beside the number.
    EXPECT_EQ(combo->itemText(0), u"\u206801\u2069 · \u2068Head office\u2069"_s);
    // The second branch has no name, so its label is the bare number, without separator or
    // isolates.
    EXPECT_EQ(combo->itemText(1), u"02"_s);

    // A Cairo street typed by hand is overwritten by the picked branch's address.
    auto *street = qobject_cast<SyncedTextField *>(s->address()->field(u"street"_s));
    ASSERT_TRUE(street);
    clear(street->lineEdit());
    type(street->lineEdit(), u"Tahrir"_s);
    blur();
    ASSERT_EQ(draft().issuer.address.street, u"Tahrir"_s);
    // Index 1 is branch 02, the one with the Alexandria address.
    s->branchField()->choose(1);
    QApplication::processEvents();
    // The draft must equal the branch's address in full, plus two values the branch address does
    // not supply: the branch id 02, and EG in place of XX.
    AddressDraft expected = alexandria();
    expected.branchId = u"02"_s;
    expected.country = u"EG"_s;
    EXPECT_EQ(draft().issuer.address, expected);
    EXPECT_TRUE(state(editor).touched.contains(u"issuer.address.branchId"_s));
    EXPECT_EQ(street->text(), u"Fawzy Moaz"_s);
    EXPECT_EQ(s->branchField()->shownValue(), u"02"_s);
}

TEST_F(IssuerSectionTest, OneBranchGivesAFreeTextBranchIdAndRinIsTrimmed)
{
    saveBranches({IssuerBranch{u"0"_s, u"Main"_s, cairo()}});
    IssuerSection *s = openSection();
    EXPECT_FALSE(s->branchIdField()->isHidden());
    EXPECT_TRUE(s->branchField()->isHidden());

    clear(s->rinField()->lineEdit());
    // The spaces around the number never reach the draft, even before the field loses focus. The
    // name below keeps its trailing spaces.
    type(s->rinField()->lineEdit(), u" 123456789 "_s);
    EXPECT_EQ(draft().issuer.id, u"123456789"_s);
    clear(s->nameField()->lineEdit());
    type(s->nameField()->lineEdit(), u"Nile Co  "_s);
    EXPECT_EQ(draft().issuer.name, u"Nile Co  "_s);
    blur();
    // The field itself shows the trimmed number once focus has left it.
    EXPECT_EQ(s->rinField()->text(), u"123456789"_s);
    EXPECT_TRUE(state(editor).touched.contains(u"issuer.name"_s));
}

TEST_F(IssuerSectionTest, SubtitleSaysWhetherTheProfileIsComplete)
{
    // The expected subtitles are English, so the language is set before the section is built.
    look(false);
    saveBranches({});
    IssuerSection *s = openSection();
    EXPECT_EQ(subtitle(s), u"No issuer profile yet — the issuer section is empty."_s);
    // The section is already open here, so its subtitle has to follow the saved profile by itself,
    // which may take some turns of the event loop.
    saveBranches({IssuerBranch{u"0"_s, u"Main"_s, cairo()}});
    ASSERT_TRUE(test::waitUntil([&] { return subtitle(s) == u"From your issuer profile"_s; }, 3000));
}

TEST_F(IssuerSectionTest, EditProfileIsAnIconInACompactWindowAndGoesToTheSettings)
{
    look(false);
    connect(); // without a connection every location leads to the setup
    saveBranches({IssuerBranch{u"0"_s, u"Main"_s, cairo()}});
    IssuerSection *s = openSection();
    EXPECT_TRUE(s->editProfileIcon()->isHidden());
    EXPECT_EQ(s->editProfileButton()->text(), u"Edit issuer profile"_s);
    // The flag is set first and rescope() then brings it to the section that is already open.
    compact = true;
    rescope();
    EXPECT_FALSE(s->editProfileIcon()->isHidden());
    EXPECT_TRUE(s->editProfileButton()->isHidden());
    EXPECT_EQ(s->editProfileIcon()->toolTip(), u"Edit issuer profile"_s);
    s->editProfileIcon()->click();
    EXPECT_EQ(c().read(services->shell.routerProvider)->location(), u"/settings?section=issuer"_s);
}

TEST_F(IssuerSectionTest, OptionalAddressFieldsFollowTheStage)
{
    saveBranches({IssuerBranch{u"0"_s, u"Main"_s, cairo()}});
    auto *detail = new FormDetail(nullptr, false);
    window.layout()->addWidget(detail);
    auto *s = new IssuerSection;
    // The section is placed inside the detail before it is hosted, because the optional fields
    // follow the detail around them, which starts with them hidden.
    detail->layout()->addWidget(s);
    host(s);
    const QStringList optional{u"postalCode"_s, u"floor"_s, u"room"_s, u"landmark"_s};
    for (const QString &name : optional)
        EXPECT_TRUE(s->address()->field(name)->isHidden()) << name.toStdString();
    EXPECT_FALSE(s->address()->field(u"street"_s)->isHidden());
    // The country has no field at all, as opposed to a hidden one.
    EXPECT_EQ(s->address()->field(u"country"_s), nullptr);
    detail->setOptionalShown(true);
    QApplication::processEvents();
    for (const QString &name : optional)
        EXPECT_FALSE(s->address()->field(name)->isHidden()) << name.toStdString();
}

TEST_F(IssuerSectionTest, Screenshot)
{
    saveBranches({IssuerBranch{u"01"_s, u"Head office"_s, cairo()}, IssuerBranch{u"02"_s, QString(), alexandria()}});
    openSection();
    // Touched paths let the issues of these two fields show in the picture.
    editor->touchAll({u"issuer.address.street"_s, u"issuer.id"_s});
    screenshots(u"editor-issuer-section"_s, {1000, 460}, [] { return new IssuerSection; });
}

} // namespace
} // namespace ravlo::test
