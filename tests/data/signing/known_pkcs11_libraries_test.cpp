/*
 * Checks how a PKCS#11 library is found and named, and the small conversions around calling it.
 * Lookups run against empty files in a temporary directory, since only their paths matter and
 * nothing is loaded from them. The remaining tests cover the key a PIN is remembered under, the
 * names of return codes, the trimming of fixed-width text and the refusal to load by bare name.
 */
#include "data/signing/known_pkcs11_libraries.h"
#include "data/signing/pkcs11/pkcs11_constants.h"
#include "data/signing/pkcs11/pkcs11_module.h"
#include "data/signing/pkcs11_signing_key_provider.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

TEST(KnownPkcs11Libraries, PinKeyAndVendorTakeTheFileNameByThePlatformsRule)
{
    TokenInfo token;
    // Without a serial number the label completes the key. Once a serial number is set it takes
    // the place of the label, which stays filled here to show which of the two wins.
    token.label = u"SEAL"_s;
    EXPECT_EQ(Pkcs11SigningKeyProvider::pinKeyFor(u"C:/x/SignatureP11.dll"_s, token), u"SignatureP11.dll:SEAL"_s);
    token.serialNumber = u"2048A1B2"_s;
    EXPECT_EQ(Pkcs11SigningKeyProvider::pinKeyFor(u"/usr/lib/softhsm/libsofthsm2.so"_s, token),
              u"libsofthsm2.so:2048A1B2"_s);
    // The vendor is found whatever the case of the file name; a name that is not in the table
    // gives no vendor.
    EXPECT_EQ(KnownPkcs11Libraries::vendorOf(u"/usr/lib/softhsm/LIBSOFTHSM2.so"_s), u"SoftHSM2 (testing)"_s);
    EXPECT_EQ(KnownPkcs11Libraries::vendorOf(u"/opt/mytoken.so"_s), std::nullopt);
#ifndef Q_OS_WIN
    // A backslash is part of a Linux file name.
    const QString backslashed = u"dir"_s + QChar(0x5C) + u"libsofthsm2.so"_s;
    EXPECT_EQ(KnownPkcs11Libraries::fileNameOf(backslashed), backslashed);
    EXPECT_EQ(KnownPkcs11Libraries::vendorOf(backslashed), std::nullopt);
#endif
}

TEST(KnownPkcs11Libraries, InstalledListsTheFirstExistingPathInTableOrder)
{
    QTemporaryDir dir;
    const QString present = dir.filePath(u"b.so"_s);
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A has no existing file and drops out entirely. B's first path is missing as well, so its
    // second one is reported.
    const QList<KnownPkcs11Library> table = {
        {u"A"_s, u"a.so"_s, {dir.filePath(u"a.so"_s)}},
        {u"B"_s, u"b.so"_s, {dir.filePath(u"missing.so"_s), present}},
    };
    const auto installed = KnownPkcs11Libraries::installed(table);
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(installed.first().first.vendor, u"B"_s);
    EXPECT_EQ(installed.first().second, present);
    EXPECT_EQ(KnownPkcs11Libraries::firstInstalledPath(table), present);
}

TEST(Pkcs11SigningKeyProvider, ConfiguredLibraryMustBeAnExistingAbsoluteFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"x.so"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SigningSettings settings;
    // Blanks around the configured path are removed before the file is looked for.
    settings.libraryPath = u"  "_s + path + u" "_s;
    EXPECT_EQ(Pkcs11SigningKeyProvider::resolveLibraryPath(settings), path);
    settings.libraryPath = dir.filePath(u"missing.so"_s);
    EXPECT_EQ(Pkcs11SigningKeyProvider::resolveLibraryPath(settings), std::nullopt);
    settings.libraryPath = u"x.so"_s; // a bare name is never looked up
    EXPECT_EQ(Pkcs11SigningKeyProvider::resolveLibraryPath(settings), std::nullopt);
}

TEST(Pkcs11Module, ReturnCodesHaveTheirStandardNames)
{
    EXPECT_EQ(Ckr::name(0), u"CKR_OK"_s);
    EXPECT_EQ(Ckr::name(0xA0), u"CKR_PIN_INCORRECT"_s);
    // A code without a name in the table is shown as hexadecimal, without padding. The next value
    // has its top bit set and must not come out as a negative number.
    EXPECT_EQ(Ckr::name(0x1B), u"CKR_0x1B"_s);
    EXPECT_EQ(Ckr::name(0x80000001), u"CKR_0x80000001"_s);
    EXPECT_EQ(Pkcs11Exception(u"C_Login"_s, 0xA0).text(), u"C_Login returned CKR_PIN_INCORRECT"_s);
}

TEST(Pkcs11Module, FixedTextDropsBlanksThenNulPadding)
{
    // Fills the rest of the 64 bytes with NUL, as some tokens do where the standard asks for
    // blanks. The input must not be longer than 64 bytes.
    const auto field = [](QByteArray bytes) {
        bytes.append(QByteArray(64 - bytes.size(), '\0'));
        return Pkcs11Module::fixedText(reinterpret_cast<const unsigned char *>(bytes.constData()), 64);
    };
    EXPECT_EQ(field(QByteArray("Abcdefgh") + QByteArray(56, ' ')), u"Abcdefgh"_s);
    EXPECT_EQ(field("Abcdefgh"), u"Abcdefgh"_s);
    // The blanks stay because blanks are dropped first: at that moment the field ends in NULs, so
    // there are none at its end, and the NULs removed afterwards uncover them.
    EXPECT_EQ(field("Abc  "), u"Abc  "_s);
}

TEST(Pkcs11Module, LoadsOnlyFromAnAbsolutePath)
{
    // A bare name would leave the choice of file to the search path of the system's loader.
    EXPECT_THROW(Pkcs11Module::load(u"libsofthsm2.so"_s), Pkcs11LoadError);
}

} // namespace
