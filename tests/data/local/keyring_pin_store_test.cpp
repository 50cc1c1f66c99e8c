/*
 * Checks how signing PINs are filed in a secure store under keys made from token names. Characters
 * that do not fit a key become "_", and a name changed that way gets a hash of the original, so
 * that two names cannot end up on one plain key. PINs found under the plain key are still read,
 * and writing or removing a PIN clears that entry too.
 */
#include "data/local/keyring_pin_store.h"

#include "data/local/in_memory_secure_store.h"

#include "support/run_task.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::test::runTask;

namespace ravlo {
namespace {

// The first 8 hex digits stand for the first 4 bytes of the SHA-256 of the UTF-8 name.
QString hash8(const QString &name)
{
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

TEST(KeyringPinStoreKey, SanitisesTheNameAndMarksChangedNamesWithTheirHash)
{
    struct Case
    {
        QString name;
        QString key;
    };
    const QString arabic = u"توكن"_s;
    // In the first name the colon, space and slash are replaced, so the hash follows. The second
    // name and the empty one stay as they are and get none. The emoji is two UTF-16 units, which
    // with the colon makes three underscores.
    const QList<Case> cases = {
        {u"SignatureP11.dll:0102 A/B"_s, u"eta.signing.pin.SignatureP11.dll_0102_A_B~"_s + hash8(u"SignatureP11.dll:0102 A/B"_s)},
        {u"eps2003csp11.dll_Token-01"_s, u"eta.signing.pin.eps2003csp11.dll_Token-01"_s},
        {u""_s, u"eta.signing.pin."_s},
        {arabic, u"eta.signing.pin.____~"_s + hash8(arabic)},
        {u"lib.so:😀"_s, u"eta.signing.pin.lib.so___~"_s + hash8(u"lib.so:😀"_s)}, // one "_" per UTF-16 unit
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyringPinStore::key(c.name), c.key) << c.name.toStdString();

    EXPECT_EQ(KeyringPinStore::legacyKey(u"SignatureP11.dll:0102 A/B"_s), u"eta.signing.pin.SignatureP11.dll_0102_A_B"_s);
    EXPECT_EQ(KeyringPinStore::legacyKey(arabic), u"eta.signing.pin.____"_s);
}

class KeyringPinStoreTest : public ::testing::Test
{
protected:
    // Declared before pins, which is built from it; sharing the store lets tests plant and inspect
    // raw entries.
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    KeyringPinStore pins{secure};
};

TEST_F(KeyringPinStoreTest, TokensWhoseNamesSanitiseAlikeKeepTheirOwnPins)
{
    const QString first = u"lib.dll:توكن"_s;
    // The second word has five letters and is cut to four, so both names have 12 units and the
    // same plain key.
    const QString second = u"lib.dll:مفتاح"_s.left(first.size()); // same length, other letters
    ASSERT_EQ(KeyringPinStore::legacyKey(first), KeyringPinStore::legacyKey(second));

    runTask(pins.write(first, u"1111"_s));
    EXPECT_EQ(runTask(pins.read(first)), u"1111"_s);
    // Would return 1111 if the first write had also left the PIN under the shared plain key.
    EXPECT_EQ(runTask(pins.read(second)), std::nullopt);

    runTask(pins.write(second, u"2222"_s));
    EXPECT_EQ(runTask(pins.read(first)), u"1111"_s);
    EXPECT_EQ(runTask(pins.read(second)), u"2222"_s);

    runTask(pins.remove(first));
    EXPECT_EQ(runTask(pins.read(first)), std::nullopt);
    EXPECT_EQ(runTask(pins.read(second)), u"2222"_s);
}

TEST_F(KeyringPinStoreTest, ReadsAPinKeptUnderThePlainKeyAndForgetsItEverywhere)
{
    const QString name = u"lib.dll:A B"_s;
    runTask(secure->write(u"eta.signing.pin.lib.dll_A_B"_s, u"4321"_s));

    EXPECT_EQ(runTask(pins.read(name)), u"4321"_s);

    // A refused PIN must not come back from the old entry.
    runTask(pins.remove(name));
    EXPECT_EQ(runTask(pins.read(name)), std::nullopt);
    // Looks at the whole store, since read() alone would not show an entry left under another key.
    EXPECT_TRUE(runTask(secure->readAll()).isEmpty());
}

TEST_F(KeyringPinStoreTest, WritingMovesThePinToItsOwnKey)
{
    const QString name = u"lib.dll:A B"_s;
    runTask(secure->write(u"eta.signing.pin.lib.dll_A_B"_s, u"old"_s));

    runTask(pins.write(name, u"new"_s));

    EXPECT_EQ(runTask(pins.read(name)), u"new"_s);
    EXPECT_EQ(runTask(secure->readAll()), (QMap<QString, QString>{{KeyringPinStore::key(name), u"new"_s}}));
}

TEST_F(KeyringPinStoreTest, NamesThatNeedNoSanitisingUseThePlainKeyOnly)
{
    // Here key() and legacyKey() are the same, so clearing the plain key after a write would
    // delete the PIN just stored.
    runTask(pins.write(u"lib.so_0102"_s, u"9999"_s));
    EXPECT_EQ(runTask(secure->readAll()), (QMap<QString, QString>{{u"eta.signing.pin.lib.so_0102"_s, u"9999"_s}}));
    runTask(pins.remove(u"lib.so_0102"_s));
    EXPECT_TRUE(runTask(secure->readAll()).isEmpty());
}

} // namespace
} // namespace ravlo
