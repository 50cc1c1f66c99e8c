/*
 * Drives the receiver form by clicks and typing, and checks the search and one-line summary of
 * saved receivers. The form tests build a block through one fixture helper, which fills it with a
 * draft and then listens, so each later change lands in a shared record. A test acts on the child
 * widgets and compares that record with what it expects. The record outlives a single block, so it
 * carries over between the blocks of one test. The index and summary tests need no form and work
 * on receivers made by a small builder.
 */
#include "field_fixture.h"
#include "presentation/widgets/receiver_block.h"

#include <QAbstractItemView>
#include <QCompleter>

namespace ravlo {
namespace {

using test::FieldTest;
using test::shippedCodeTables;

// The name doubles as the saved id, so receivers in one list need different names to be told
// apart. The tax number goes into the party's own id instead.
SavedReceiver saved(QString name, QString id, QString city, std::optional<int> usedDay, PartyType type = PartyType::business,
                    QString mobile = {})
{
    SavedReceiver r;
    // Copied before the move two lines down, which would leave nothing reliable to copy.
    r.id = name;
    r.party.type = type;
    r.party.name = std::move(name);
    r.party.id = std::move(id);
    r.party.address.regionCity = std::move(city);
    r.mobileNumber = std::move(mobile);
    // Days count from 1 January 2025, so 3 adds 259200 seconds and gives 4 January. Without a day,
    // lastUsedAt keeps its default, which stands for never used.
    if (usedDay)
        r.lastUsedAt = DateTime::utc(2025, 1, 1).addSecs(std::int64_t(*usedDay) * 86400);
    return r;
}

// The last change the block reported.
struct Reported
{
    PartyDraft party;
    QString path;
    int count = 0;
};

class ReceiverFieldsTest : public FieldTest
{
protected:
    // Each report carries the whole draft and not just the changed field, which lets tests check
    // that the other fields survived.
    ReceiverFields *block(const PartyDraft &party = {})
    {
        auto *b = put(new ReceiverFields(shippedCodeTables()), 600);
        // Filled before the connection is made, so the filling itself can't be counted as a
        // change.
        b->setParty(party);
        QObject::connect(b, &ReceiverFields::changed, b, [this](const PartyDraft &p, const QString &path) {
            reported.party = p;
            reported.path = path;
            ++reported.count;
        });
        return b;
    }
    Reported reported;
};

TEST_F(ReceiverFieldsTest, ForeignClearsOnlyAnEgyptianCountry)
{
    // The country alone decides the outcome when the type becomes foreign: EG is cleared in either
    // letter case, SA is kept. Going back to business doesn't put EG back.
    struct Case { const char *name; PartyType from; QString country; PartyType to; QString after; };
    const Case cases[] = {
        {"EG to Foreign", PartyType::business, QStringLiteral("EG"), PartyType::foreigner, QString()},
        {"eg to Foreign", PartyType::person, QStringLiteral("eg"), PartyType::foreigner, QString()},
        {"SA stays", PartyType::business, QStringLiteral("SA"), PartyType::foreigner, QStringLiteral("SA")},
        {"back to Business keeps empty", PartyType::foreigner, QString(), PartyType::business, QString()},
        {"Individual keeps EG", PartyType::business, QStringLiteral("EG"), PartyType::person, QStringLiteral("EG")},
    };
    for (const Case &c : cases) {
        PartyDraft party;
        party.type = c.from;
        party.address.country = c.country;
        party.address.street = QStringLiteral("Tahrir");
        auto *b = block(party);
        // Segments stand in the order business, person, foreigner.
        const int index = c.to == PartyType::business ? 0 : c.to == PartyType::person ? 1 : 2;
        QTest::mouseClick(b->typeChoice()->segmentButton(index), Qt::LeftButton);
        EXPECT_EQ(reported.path, QStringLiteral("receiver.type")) << c.name;
        EXPECT_EQ(reported.party.type, c.to) << c.name;
        EXPECT_EQ(reported.party.address.country, c.after) << c.name;
        // The street must come through untouched: a type change may empty the country but not the
        // rest of the address.
        EXPECT_EQ(reported.party.address.street, QStringLiteral("Tahrir")) << c.name;
        delete b;
    }
}

TEST_F(ReceiverFieldsTest, ForeignOnlyLeavesOneSegmentToChoose)
{
    PartyDraft party;
    party.type = PartyType::business;
    auto *b = block(party);
    b->setForeignOnly(true);
    EXPECT_FALSE(b->typeChoice()->tappable(0));
    EXPECT_FALSE(b->typeChoice()->tappable(1));
    EXPECT_TRUE(b->typeChoice()->tappable(2));
    // Segment 1 is not the selected one, as the draft is a business, so only the restriction can
    // keep this click silent. The zero count also shows that setForeignOnly reports nothing by
    // itself.
    QTest::mouseClick(b->typeChoice()->segmentButton(1), Qt::LeftButton);
    EXPECT_EQ(reported.count, 0);
}

TEST_F(ReceiverFieldsTest, IdIsTrimmedAndNameIsNot)
{
    auto *b = block();
    auto *id = qobject_cast<SyncedTextField *>(b->idField());
    auto *name = qobject_cast<SyncedTextField *>(b->nameField());
    // Without saved receivers both fields are plain text fields. With them, idField returns
    // another widget type and this cast would give null.
    ASSERT_TRUE(id && name);
    EXPECT_EQ(id->keyboard(), SyncedTextField::Keyboard::number);
    focus(id->lineEdit());
    // Keys arrive one by one and each report replaces the last, so the value checked is the one
    // after the final space.
    QTest::keyClicks(id->lineEdit(), QStringLiteral(" 123 "));
    EXPECT_EQ(reported.party.id, QStringLiteral("123"));
    EXPECT_EQ(reported.path, QStringLiteral("receiver.id"));
    focus(name->lineEdit());
    // The trailing space has to reach the draft, since a name of several words passes through this
    // state while it is typed.
    QTest::keyClicks(name->lineEdit(), QStringLiteral("Nile "));
    EXPECT_EQ(reported.party.name, QStringLiteral("Nile "));
    PartyDraft foreigner;
    foreigner.type = PartyType::foreigner;
    // The same id widget must survive the change of type, as the pointer taken above is read
    // again: only its keyboard and label change.
    b->setParty(foreigner);
    EXPECT_EQ(id->keyboard(), SyncedTextField::Keyboard::text);
    EXPECT_EQ(id->shell()->label(), QStringLiteral("الرقم الضريبي الأجنبي"));
}

TEST_F(ReceiverFieldsTest, AddressFieldsFollowOptionalDetails)
{
    // Showing the details wins over the optional address: all 9 fields appear in both cases.
    // Hidden details leave the 5 required ones, or none when the address itself is optional.
    struct Case { const char *name; bool addressOptional; bool optionalShown; int fields; };
    const Case cases[] = {
        {"optional address, details hidden", true, false, 0},
        {"required address, details hidden", false, false, 5},
        {"details shown", true, true, 9},
        {"required address, details shown", false, true, 9},
    };
    for (const Case &c : cases) {
        auto *b = block();
        b->setAddressOptional(c.addressOptional);
        b->setOptionalShown(c.optionalShown);
        EXPECT_EQ(b->shownAddressFields().size(), c.fields) << c.name;
        delete b;
    }
    auto *b = block();
    auto *street = qobject_cast<SyncedTextField *>(b->address()->field(QStringLiteral("street")));
    focus(street->lineEdit());
    QTest::keyClicks(street->lineEdit(), QStringLiteral("9 "));
    // The path is the address prefix followed by the key the field was looked up with.
    EXPECT_EQ(reported.path, QStringLiteral("receiver.address.street"));
    EXPECT_EQ(reported.party.address.street, QStringLiteral("9 "));
    auto *postal = qobject_cast<SyncedTextField *>(b->address()->field(QStringLiteral("postalCode")));
    EXPECT_TRUE(postal->shell()->optionalTagShown());
}

TEST_F(ReceiverFieldsTest, SavedReceiversReplaceThePlainFieldsAndThePickClearsTheSearch)
{
    auto *b = block();
    EXPECT_TRUE(b->search()->isHidden());
    QList<SavedReceiver> receivers{saved(QStringLiteral("Nile Foods"), QStringLiteral("100"), QStringLiteral("Giza"), 3)};
    // Having receivers is not enough: the search stays hidden until the second argument is true.
    b->setSavedReceivers(receivers, false);
    EXPECT_TRUE(b->search()->isHidden());
    b->setSavedReceivers(receivers, true);
    EXPECT_FALSE(b->search()->isHidden());
    // Read the id field afresh after this switch, because it is now a different kind of widget.
    ASSERT_NE(qobject_cast<SavedReceiverField *>(b->idField()), nullptr);
    std::optional<SavedReceiver> picked;
    QObject::connect(b, &ReceiverFields::pickedSaved, b, [&](const SavedReceiver &r) { picked = r; });
    SavedReceiverSearch *search = b->search();
    EXPECT_EQ(search->countText(), QStringLiteral("1 محفوظ"));
    focus(search->lineEdit());
    // Only the city, Giza, contains these letters, so the match is on city and ignores case.
    QTest::keyClicks(search->lineEdit(), QStringLiteral("giz"));
    ASSERT_EQ(search->suggestions()->rowCount(), 1);
    // Return takes the suggestion without an arrow key first.
    QTest::keyClick(search->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->party.name, QStringLiteral("Nile Foods"));
    EXPECT_TRUE(search->lineEdit()->text().isEmpty());
    EXPECT_FALSE(search->lineEdit()->hasFocus());
}

TEST(SavedReceiverIndex, MostRecentTwentyAndArabicFolding)
{
    QList<SavedReceiver> receivers;
    // R0 to R24 were used on days 0 to 24, while R25 to R29 were never used and must not push a
    // used one out.
    for (int i = 0; i < 30; ++i)
        receivers << saved(QStringLiteral("R%1").arg(i), QString::number(i), QString(), i < 25 ? std::optional<int>(i) : std::nullopt);
    receivers << saved(QStringLiteral("Delta"), QString(), QStringLiteral("المنصورة"), std::nullopt);
    receivers << saved(QStringLiteral("Phone"), QString(), QString(), std::nullopt, PartyType::person, QStringLiteral("01001234567"));
    const SavedReceiverIndex index(receivers);
    const auto first = index.options(QString());
    ASSERT_EQ(first.size(), 20u);
    // An empty query lists the newest first and stops at 20: R24 down to R5, as 24 - 19 = 5.
    EXPECT_EQ(index.at(first.front()).party.name, QStringLiteral("R24"));
    EXPECT_EQ(index.at(first.back()).party.name, QStringLiteral("R5"));
    // The query ends in heh where the stored city ends in teh marbuta. Folding treats the two
    // letters as one.
    const auto city = index.options(QStringLiteral("المنصوره"));
    ASSERT_EQ(city.size(), 1u);
    EXPECT_EQ(index.at(city.front()).party.name, QStringLiteral("Delta"));
    // The digits are the tail of the mobile number, so a match may start inside it.
    const auto phone = index.options(QStringLiteral("1234567"));
    ASSERT_EQ(phone.size(), 1u);
    EXPECT_EQ(index.at(phone.front()).party.name, QStringLiteral("Phone"));
    // The same answers as the receiver's own test.
    for (const QString &q : {QStringLiteral("r1"), QStringLiteral(" 2 "), QStringLiteral("zz")}) {
        int expected = 0;
        for (const SavedReceiver &r : receivers)
            expected += r.matches(q) ? 1 : 0;
        // The limit of 1000 is far above the 32 receivers, so the default cap of 20 can't hide a
        // difference.
        EXPECT_EQ(int(index.options(q, 1000).size()), expected) << q.toStdString();
    }
}

TEST(ReceiverDetails, JoinsTypeIdAndCity)
{
    const AppLocalizations &en = lookupAppLocalizations(QStringLiteral("en"));
    // Each part is trimmed and wrapped in its own direction isolate, with the dots outside, so
    // Arabic and Latin parts can't reorder each other.
    EXPECT_EQ(receiverDetails(en, saved(QStringLiteral("A"), QStringLiteral(" 100 "), QStringLiteral("Giza"), 1)),
              QStringLiteral("\u2068Business\u2069 · \u2068100\u2069 · \u2068Giza\u2069"));
    // A missing id is spelled out, while a blank city is dropped together with its dot.
    EXPECT_EQ(receiverDetails(en, saved(QStringLiteral("B"), QString(), QStringLiteral("  "), 1, PartyType::person)),
              QStringLiteral("\u2068Individual\u2069 · \u2068No ID\u2069"));
}

TEST(FieldScreenshots, ReceiverBlock)
{
    // The builder runs once for each of the four looks, so it must create everything anew on every
    // call.
    test::saveScreenshots(QStringLiteral("receiver-block"), {760, 520}, [] {
        auto block = std::make_unique<ReceiverFields>(shippedCodeTables());
        PartyDraft party;
        party.name = QStringLiteral("شركة النيل للأغذية");
        party.id = QStringLiteral("100200300");
        party.address.governate = QStringLiteral("Giza");
        block->setSavedReceivers({saved(QStringLiteral("Nile Foods"), QStringLiteral("100"), QStringLiteral("Giza"), 3)}, true);
        block->setParty(party);
        // Only the street gets a message; nullopt means the field has no issue.
        block->setIssueFor([](const QString &path) -> std::optional<QString> {
            if (path == QStringLiteral("receiver.address.street"))
                return QStringLiteral("Street is required");
            return std::nullopt;
        });
        return block;
    });
}

} // namespace
} // namespace ravlo
