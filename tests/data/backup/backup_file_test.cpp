/*
 * Checks the sealed backup file from the outside in: its clear header, its authenticated
 * encryption, and the gzip payload holding manifest and database. Contents go through seal or
 * sealWith to bytes and come back through open; a kept golden file pins those bytes. Hand-built
 * headers and payloads test which input is refused and with which problem. OpenSSL, libsodium and
 * the gzip tool repeat single steps independently, so an error made alike in writing and reading
 * still shows. Tests that need repeatable bytes pass a fixed nonce and cheapKdf() to sealWith.
 */
#include "backup_test_support.h"

#include "support/openssl_cli.h"
#include "support/source_tree.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <openssl/evp.h>
#include <sodium.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo::test {
namespace {

QString goldenPath(const QString &name)
{
    return QDir(sourcePath(u"tests/data/backup/golden"_s)).filePath(name);
}

// Gives most manifest fields a distinct value, so that a field lost or swapped on the way through
// a file shows up in the comparison. The creation time has microseconds and the customer name is
// not ASCII, and both must come back exactly.
BackupContents sampleContents()
{
    BackupContents contents;
    contents.manifest.createdAt = DateTime::utc(2025, 3, 1, 10, 15, 30, 123456);
    contents.manifest.appVersion = u"1.0.0+1"_s;
    contents.manifest.schemaVersion = 10;
    contents.manifest.platform = u"Linux"_s;
    contents.manifest.deviceName = u"till-2"_s;
    contents.manifest.customerName = u"شركة"_s;
    contents.manifest.environment = EtaEnvironmentKind::preprod;
    contents.manifest.counts = {1, 2, 3, 4};
    contents.manifest.keyring = {{u"eta.preprod.credentials"_s, u"{\"clientId\":\"x\"}"_s}};
    // The explicit length of 16 keeps the zero byte that ends the text; without it the array would
    // stop after 15 bytes. The repeated bytes bring the database to 5016 bytes.
    contents.database = QByteArray("SQLite format 3\0", 16) + QByteArray(5000, '\x07');
    return contents;
}

// The golden file was sealed once with salt 00..0f and nonce a0..ab; its format must never drift.
TEST(BackupFileGolden, OpensToTheKeptManifestAndDatabaseAndSealsToTheSameBytes)
{
    const QByteArray golden = readBytes(goldenPath(u"backup.j8backup"_s));
    const QString password = QString::fromUtf8(readBytes(goldenPath(u"password.txt"_s)));
    ASSERT_FALSE(golden.isEmpty());

    // Reading is checked against separately kept files, not against what the sealing code writes
    // today, so a change made to both directions at once still fails here.
    const BackupContents opened = BackupFile::open(golden, password);
    const BackupManifest expected = BackupManifest::fromJson(Json::parse(readBytes(goldenPath(u"manifest.json"_s)).toStdString()));
    EXPECT_EQ(opened.manifest, expected);
    EXPECT_EQ(opened.manifest.customerName, u"شركة المثال للتجارة"_s);
    EXPECT_EQ(opened.manifest.environment, EtaEnvironmentKind::production);
    EXPECT_EQ(opened.database, readBytes(goldenPath(u"database.sqlite"_s)));

    const BackupHeader header = BackupFile::header(golden);
    // The clear header carries the time to the millisecond, hence 123000 microseconds.
    EXPECT_EQ(header.createdAt, DateTime::utc(2025, 3, 1, 10, 15, 30, 123000));
    EXPECT_EQ(header.kdf.memory, 19456);
    EXPECT_EQ(header.kdf.iterations, 2);
    EXPECT_EQ(header.kdf.parallelism, 1);
    EXPECT_EQ(header.kdf.salt, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(header.nonce, QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaab"));
    // The signature takes bytes 0 to 7, the version bytes 8 and 9, and the header length bytes 10
    // to 13, so the header text starts at 14.
    const quint32 headerLength = qFromBigEndian<quint32>(golden.constData() + 10);
    // Compared as text and not as parsed JSON: key order and spacing count too, because the tag
    // covers these exact bytes.
    EXPECT_EQ(golden.mid(14, headerLength),
              "{\"createdAt\":\"2025-03-01T10:15:30.123Z\",\"appVersion\":\"1.0.0+1\",\"kdf\":{\"name\":\"argon2id\","
              "\"memory\":19456,\"iterations\":2,\"parallelism\":1,\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\"},"
              "\"cipher\":{\"name\":\"chacha20-poly1305\",\"nonce\":\"oKGio6Slpqeoqaqr\"}}");

    // With the salt, costs and nonce taken from the file, nothing random is left in sealing. Equal
    // bytes therefore also require the same manifest text and the same compressor output, so a
    // change in compression settings fails here although old files would still open.
    EXPECT_EQ(BackupFile::sealWith({expected, opened.database}, password, header.kdf, header.nonce), golden);
}

// Sealing draws a new salt and nonce each time, so equal contents under an equal password give
// different files. Each file carries its own salt and nonce in the header, which is why both still
// open.
TEST(BackupFileSeal, RoundTripsAndTwoSealsDifferButBothOpen)
{
    const BackupContents contents = sampleContents();
    const QByteArray first = BackupFile::seal(contents, u"pässword"_s);
    const QByteArray second = BackupFile::seal(contents, u"pässword"_s);
    EXPECT_NE(first, second);
    EXPECT_NE(BackupFile::header(first).kdf.salt, BackupFile::header(second).kdf.salt);
    EXPECT_NE(BackupFile::header(first).nonce, BackupFile::header(second).nonce);
    EXPECT_EQ(BackupFile::open(first, u"pässword"_s), contents);
    EXPECT_EQ(BackupFile::open(second, u"pässword"_s), contents);
    EXPECT_TRUE(BackupFile::hasSignature(first));
    // Seven bytes are one short of the eight-byte signature.
    EXPECT_FALSE(BackupFile::hasSignature(first.first(7)));

    // The two passwords differ in one letter, ä against a, so this also shows that the accent is
    // not folded away before the key is derived.
    EXPECT_EQ(backupOutcome([&] { BackupFile::open(first, u"password"_s); }),
              failed(BackupProblem::wrongPassword, u"Wrong password, or the file was changed"_s));
}

TEST(BackupFileSeal, AnEmptyDatabaseAndEmptyPasswordRoundTrip)
{
    BackupContents contents = sampleContents();
    contents.database.clear();
    // Fields without a value must come back without one, not as empty text, or the comparison
    // below fails.
    contents.manifest.customerName.reset();
    contents.manifest.environment.reset();
    contents.manifest.keyring.clear();
    const QByteArray file = BackupFile::sealWith(contents, QString(), cheapKdf(), QByteArray(12, '\1'));
    EXPECT_EQ(BackupFile::open(file, QString()), contents);
}

// A file of the given header text behind a valid prefix, followed by a tag and no ciphertext: the
// shortest file the header allows.
QByteArray craftedFile(const QByteArray &headerText, quint16 version = 1)
{
    // The parts are laid out by hand instead of through BackupFile, so that a test can write
    // headers and versions the sealing code would not produce. With a header text of n bytes the
    // file is 14 + n + 16 bytes long. The tag is just zeros, so such a file suits header checks,
    // not opening.
    QByteArray file("J8BACKUP");
    // One buffer serves both numbers: the version fills its first two bytes, the length then all
    // four. The appends name their sizes because the numbers contain zero bytes, at which a plain
    // C string would end.
    char number[4];
    qToBigEndian(version, number);
    file.append(number, 2);
    qToBigEndian(quint32(headerText.size()), number);
    file.append(number, 4);
    return file + headerText + QByteArray(16, '\0');
}

// The accepted header from which the cases start. Its salt decodes to 16 bytes and its nonce to
// 12, so a case that changes one field is refused for that field alone.
Json validHeader()
{
    return Json::parse(R"({"createdAt":"2025-03-01T10:15:30.123Z","appVersion":"1.0.0+1",
        "kdf":{"name":"argon2id","memory":19456,"iterations":2,"parallelism":1,"salt":"AAECAwQFBgcICQoLDA0ODw=="},
        "cipher":{"name":"chacha20-poly1305","nonce":"oKGio6Slpqeoqaqr"}})");
}

// The header is parsed anew on each call, so one case's change never reaches the next. The text is
// dumped again after the change, and craftedFile takes the length from it, so the length field
// always fits.
QByteArray withHeader(const std::function<void(Json &)> &change)
{
    Json header = validHeader();
    change(header);
    return craftedFile(QByteArray::fromStdString(header.dump()));
}

// The costs are 64 bits wide so that a case can go past a limit without the number being cut on
// its way into the JSON.
QByteArray withCosts(std::int64_t memory, std::int64_t iterations, std::int64_t parallelism)
{
    return withHeader([=](Json &h) {
        h["kdf"]["memory"] = memory;
        h["kdf"]["iterations"] = iterations;
        h["kdf"]["parallelism"] = parallelism;
    });
}

// One crafted file and the outcome of reading its header. The file comes from a function, so it is
// built inside the test that uses it and not while the cases are being registered. An empty
// outcome means that the header is accepted.
struct HeaderCase
{
    const char *name;
    std::function<QByteArray()> file;
    BackupOutcome expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class BackupFileHeaderChecks : public ::testing::TestWithParam<HeaderCase>
{
};

const BackupOutcome notABackup = failed(BackupProblem::notABackup, u"Not an J8 Invoice backup"_s);
// The cost cases stand on both sides of each limit. Memory counts in KiB and needs 8 per lane: 8
// with one lane passes, 15 with two does not. At 262144, four passes are accepted and five
// refused, so memory and passes are also bounded together. The case of 17 passes at 19456 comes to
// 330752, far below the accepted 262144 * 4 = 1048576, so it is the number of passes itself that
// is refused.
const BackupOutcome implausible = failed(BackupProblem::damaged, u"Implausible key derivation costs"_s);

TEST_P(BackupFileHeaderChecks, RefusesOrAcceptsTheCraftedHeader)
{
    const HeaderCase &c = GetParam();
    const QByteArray file = c.file();
    BackupOutcome outcome = backupOutcome([&] { BackupFile::header(file); });
    // An expected message ending in a colon and a space stands for a prefix. Only the message is
    // replaced, so the problem is still compared, and a message that does not start with the
    // prefix stays as it is and fails.
    if (c.expected.message.endsWith(u": "_s) && outcome.message.startsWith(c.expected.message))
        outcome.message = c.expected.message; // the parser's own words follow the prefix
    EXPECT_EQ(outcome, c.expected);
}

// The order of checks shows in some cases: an unknown algorithm is reported as a newer version
// even with costs that would be refused. Cutting one byte from the shortest file leaves no room
// for the whole tag, so it counts as cut short. Trailing spaces keep the JSON valid, so the two
// padded headers differ only in length: 65536 bytes pass and 65537 do not. The largest unsigned
// 64-bit number does not fit a signed one and must still end as implausible costs. The names
// become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFileHeaderChecks,
    ::testing::Values(
        HeaderCase{"ThirteenBytes", [] { return QByteArray("J8BACKUP\0\1\0\0\0", 13); }, notABackup},
        HeaderCase{"WrongEighthByte", [] { QByteArray f = craftedFile(validHeader().dump().c_str()); f[7] = 'Q'; return f; },
                   notABackup},
        HeaderCase{"VersionZero", [] { return QByteArray("J8BACKUP\0\0\0\0\0\0", 14); }, notABackup},
        HeaderCase{"VersionTwo", [] { return craftedFile(validHeader().dump().c_str(), 2); },
                   failed(BackupProblem::newerVersion, u"Backup format 2 is newer than this app"_s)},
        HeaderCase{"HeaderLengthPastTheEnd",
                   [] { QByteArray f = craftedFile(validHeader().dump().c_str()); return f.first(f.size() - 1); },
                   failed(BackupProblem::damaged, u"The backup is cut short"_s)},
        HeaderCase{"HeaderPaddedTo64KiB",
                   [] { return craftedFile(QByteArray::fromStdString(validHeader().dump()).leftJustified(65536, ' ')); }, {}},
        HeaderCase{"HeaderPaddedPast64KiB",
                   [] { return craftedFile(QByteArray::fromStdString(validHeader().dump()).leftJustified(65537, ' ')); },
                   failed(BackupProblem::damaged, u"The backup header is 65537 bytes long"_s)},
        HeaderCase{"HeaderNotUtf8",
                   [] { QByteArray h = QByteArray::fromStdString(validHeader().dump()); h.replace("1.0.0+1", "1.0.\xff+1"); return craftedFile(h); },
                   failed(BackupProblem::damaged, u"Unreadable backup header: "_s)},
        HeaderCase{"HeaderNotAnObject", [] { return craftedFile("[1,2]"); },
                   failed(BackupProblem::damaged, u"Unreadable backup header: the header is not a JSON object"_s)},
        HeaderCase{"MemoryNotAnInteger", [] { return withHeader([](Json &h) { h["kdf"]["memory"] = "19456"; }); },
                   failed(BackupProblem::damaged, u"Unreadable backup header: \"kdf\" has no integer \"memory\""_s)},
        HeaderCase{"Argon2iEvenWithRefusedCosts",
                   [] { return withHeader([](Json &h) { h["kdf"]["name"] = "argon2i"; h["kdf"]["memory"] = 1; h["kdf"]["iterations"] = 99; }); },
                   failed(BackupProblem::newerVersion, u"Unknown backup algorithms argon2i/chacha20-poly1305"_s)},
        HeaderCase{"Memory8Parallelism1", [] { return withCosts(8, 1, 1); }, {}},
        HeaderCase{"Memory15Parallelism2", [] { return withCosts(15, 1, 2); }, implausible},
        HeaderCase{"MemoryAtTheCap", [] { return withCosts(262144, 2, 1); }, {}},
        HeaderCase{"MemoryOverTheCap", [] { return withCosts(262145, 1, 1); }, implausible},
        HeaderCase{"MemoryAtTheCapWithFourPasses", [] { return withCosts(262144, 4, 1); }, {}},
        HeaderCase{"MemoryAtTheCapWithFivePasses", [] { return withCosts(262144, 5, 1); }, implausible},
        HeaderCase{"MemoryOfAGibibyte", [] { return withCosts(1048577, 1, 1); }, implausible},
        HeaderCase{"SeventeenIterations", [] { return withCosts(19456, 17, 1); }, implausible},
        HeaderCase{"NineLanes", [] { return withCosts(19456, 1, 9); }, implausible},
        HeaderCase{"ZeroMemory", [] { return withCosts(0, 1, 1); }, implausible},
        HeaderCase{"HugeUnsignedMemory",
                   [] { return withHeader([](Json &h) { h["kdf"]["memory"] = std::numeric_limits<std::uint64_t>::max(); }); },
                   implausible},
        HeaderCase{"SixteenByteNonce",
                   [] { return withHeader([](Json &h) { h["cipher"]["nonce"] = QByteArray(16, 'n').toBase64().toStdString(); }); },
                   failed(BackupProblem::damaged, u"Bad nonce length"_s)},
        HeaderCase{"NonceNotBase64", [] { return withHeader([](Json &h) { h["cipher"]["nonce"] = "***"; }); },
                   failed(BackupProblem::damaged, u"Unreadable backup header: \"nonce\" is not base64"_s)},
        HeaderCase{"SevenByteSalt",
                   [] { return withHeader([](Json &h) { h["kdf"]["salt"] = QByteArray(7, 's').toBase64().toStdString(); }); },
                   failed(BackupProblem::damaged, u"Bad salt length"_s)},
        HeaderCase{"BadCreatedAt", [] { return withHeader([](Json &h) { h["createdAt"] = "yesterday"; }); },
                   failed(BackupProblem::damaged, u"Unreadable backup header: \"createdAt\" is not an ISO 8601 date-time"_s)}),
    [](const ::testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// Every byte of header text, ciphertext and tag is covered by the tag: one changed byte is a wrong
// password, and the header stays readable wherever the change leaves it valid.
TEST(BackupFileTamper, AnyFlippedByteFailsAsAWrongPassword)
{
    // The key is derived anew for each changed byte whose header still reads, so the cheap costs
    // keep the loop affordable.
    const QByteArray file = BackupFile::sealWith(sampleContents(), u"pw"_s, cheapKdf(), QByteArray(12, '\x33'));
    const qsizetype headerEnd = 14 + qsizetype(qFromBigEndian<quint32>(file.constData() + 10));
    int headerStillReadable = 0;
    // Starts behind the 14-byte prefix, because a changed signature, version or length is refused
    // for reasons of its own and not as a wrong password.
    for (qsizetype i = 14; i < file.size(); ++i) {
        QByteArray changed = file;
        changed[i] = char(changed[i] ^ 0x01);
        const BackupOutcome headerOutcome = backupOutcome([&] { BackupFile::header(changed); });
        const BackupOutcome openOutcome = backupOutcome([&] { BackupFile::open(changed, u"pw"_s); });
        // From here on the change lies in the ciphertext or the tag, which reading the header does
        // not look at.
        if (i >= headerEnd) {
            ASSERT_EQ(headerOutcome, BackupOutcome{}) << "byte " << i;
        }
        // A flipped bit may leave the header valid, as when the version digit 1 becomes 0; then
        // the tag must catch it. If it breaks the header, as when the opening brace becomes a z,
        // open must report the same problem as header does.
        if (headerOutcome == BackupOutcome{}) {
            ++headerStillReadable;
            ASSERT_EQ(openOutcome.problem, u"wrongPassword"_s) << "byte " << i;
        } else {
            ASSERT_EQ(openOutcome, headerOutcome) << "byte " << i;
        }
    }
    // The bytes behind the header alone account for file.size() - headerEnd. Being greater proves
    // that at least one change inside the header text stayed readable and was caught by the tag,
    // so that branch was really exercised.
    EXPECT_GT(headerStillReadable, file.size() - headerEnd);
}

// Independent implementations agree with the ones the file uses.
TEST(BackupFileCrossCheck, SodiumAeadEqualsOpenSsl)
{
    // The first half compares the two libraries on plain inputs and has nothing to do with the
    // file's key. The file shares only the nonce and is checked in the second half.
    const QByteArray key(32, '\x11'), nonce(12, '\x22'), aad("J8BACKUP header"), plain(1000, 'p');
    const QByteArray file = BackupFile::sealWith(sampleContents(), u"pw"_s, cheapKdf(), nonce);
    // sodium_init returns 1 when the library was already set up by earlier code, so anything not
    // negative counts as success.
    ASSERT_EQ(sodium_init() >= 0, true);
    QByteArray sodiumOut(plain.size() + 16, Qt::Uninitialized);
    // The detached call writes the tag through its second pointer. Pointing it just behind the
    // ciphertext gives ciphertext followed by a 16-byte tag, the same layout the OpenSSL buffer
    // gets below.
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(
        reinterpret_cast<unsigned char *>(sodiumOut.data()), reinterpret_cast<unsigned char *>(sodiumOut.data()) + plain.size(),
        nullptr, reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
        reinterpret_cast<const unsigned char *>(aad.constData()), aad.size(), nullptr,
        reinterpret_cast<const unsigned char *>(nonce.constData()), reinterpret_cast<const unsigned char *>(key.constData()));

    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray openSslOut(plain.size() + 16, Qt::Uninitialized);
    int length = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                 reinterpret_cast<const unsigned char *>(nonce.constData())), 1);
    // A null output makes OpenSSL take these bytes as additional data: they count toward the tag
    // but are not encrypted. They have to go in before the plaintext.
    ASSERT_EQ(EVP_EncryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size())), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(openSslOut.data()), &length,
                                reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())), 1);
    // The tag exists only after this call, so it must come before the tag is read.
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(openSslOut.data()) + length, &length), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, openSslOut.data() + plain.size()), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(sodiumOut.toHex(), openSslOut.toHex());

    // The file's own tag checks out under OpenSSL with the key libargon2 derives.
    const qsizetype prefix = 14 + qsizetype(qFromBigEndian<quint32>(file.constData() + 10));
    // Calls cheapKdf() a second time, so this works only as long as it returns the same salt and
    // costs each time.
    const QByteArray fileKey = cheapKdf().derive(u"pw"_s);
    ctx = EVP_CIPHER_CTX_new();
    QByteArray decrypted(file.size() - prefix - 16, Qt::Uninitialized);
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, reinterpret_cast<const unsigned char *>(fileKey.constData()),
                                 reinterpret_cast<const unsigned char *>(nonce.constData())), 1);
    ASSERT_EQ(EVP_DecryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(file.constData()), int(prefix)), 1);
    ASSERT_EQ(EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(decrypted.data()), &length,
                                reinterpret_cast<const unsigned char *>(file.constData()) + prefix, int(decrypted.size())), 1);
    // A copy, because the control call takes a pointer to writable bytes.
    QByteArray tag = file.right(16);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag.data()), 1);
    // Returns 1 only if the tag matches. The update calls above hand out decrypted bytes before
    // that is known, so the payload is read after this check.
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx, nullptr, &length), 1);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(BackupFile::readPayload(decrypted), sampleContents());
}

// Sodium's password hash works with one lane, so the comparison leaves parallelism at its default,
// which has to be one. The password is Arabic and goes to sodium as UTF-8, so equal keys also show
// that derive encodes it that way.
TEST(BackupFileCrossCheck, Argon2EqualsSodiumAtOneLane)
{
    ASSERT_GE(sodium_init(), 0);
    for (const auto &[memory, iterations] : {std::pair{19456, 2}, std::pair{64, 3}}) {
        BackupKdf kdf;
        kdf.memory = memory;
        kdf.iterations = iterations;
        kdf.salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray password = u"كلمة سر"_s.toUtf8();
        QByteArray expected(32, Qt::Uninitialized);
        // Sodium takes the memory in bytes and the file format in KiB, hence the factor: 19456
        // becomes 19922944.
        ASSERT_EQ(crypto_pwhash(reinterpret_cast<unsigned char *>(expected.data()), 32, password.constData(), password.size(),
                                reinterpret_cast<const unsigned char *>(kdf.salt.constData()), iterations, size_t(memory) * 1024,
                                crypto_pwhash_ALG_ARGON2ID13),
                  0);
        EXPECT_EQ(kdf.derive(u"كلمة سر"_s).toHex(), expected.toHex()) << memory;
    }
}

// Undoes the encryption with sodium alone and then looks at the payload from outside, so the
// compressed stream is judged by the gzip tool and not just by the project's own reader.
TEST(BackupFileCrossCheck, DecryptedPayloadIsAGzipStreamTheToolAccepts)
{
    const BackupContents contents = sampleContents();
    const QByteArray file = BackupFile::sealWith(contents, u"pw"_s, cheapKdf(), QByteArray(12, '\x44'));
    const qsizetype prefix = 14 + qsizetype(qFromBigEndian<quint32>(file.constData() + 10));
    const QByteArray key = cheapKdf().derive(u"pw"_s);
    // The ciphertext is as long as the compressed payload: the file less the prefix and the
    // 16-byte tag.
    QByteArray compressed(file.size() - prefix - 16, Qt::Uninitialized);
    ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt_detached(
                  reinterpret_cast<unsigned char *>(compressed.data()), nullptr,
                  reinterpret_cast<const unsigned char *>(file.constData()) + prefix, compressed.size(),
                  reinterpret_cast<const unsigned char *>(file.constData()) + file.size() - 16,
                  reinterpret_cast<const unsigned char *>(file.constData()), prefix,
                  reinterpret_cast<const unsigned char *>(QByteArray(12, '\x44').constData()),
                  reinterpret_cast<const unsigned char *>(key.constData())),
              0);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u"payload.gz"_s);
    writeBytes(path, compressed);
    QProcess gzip;
    gzip.start(u"gzip"_s, {u"-t"_s, path});
    // Also false when the tool cannot be started, so this test needs gzip on the search path.
    ASSERT_TRUE(gzip.waitForFinished(30000));
    EXPECT_EQ(gzip.exitCode(), 0) << gzip.readAllStandardError().toStdString();
    // This byte has to be the same on every platform, or the golden file could not be sealed again
    // to equal bytes.
    EXPECT_EQ(compressed[9], '\x03') << "gzip header names Unix as the source system";

    const QByteArray plain = gzipDecompress(compressed);
    // The payload starts with the manifest's length in four big-endian bytes. The database has no
    // length of its own: it is whatever follows the manifest.
    const quint32 manifestLength = qFromBigEndian<quint32>(plain.constData());
    EXPECT_EQ(plain.mid(4, manifestLength), QByteArray::fromStdString(contents.manifest.toJson().dump()));
    EXPECT_EQ(plain.mid(4 + manifestLength), contents.database);
}

// The manifest reader is lenient where a field only informs and strict where the restore needs it.
struct ManifestCase
{
    const char *name;
    const char *json;
    std::function<void(const BackupManifest &)> check; // none: the payload is refused as damaged
};

void PrintTo(const ManifestCase &c, std::ostream *os)
{
    *os << c.name;
}

class BackupManifestReading : public ::testing::TestWithParam<ManifestCase>
{
};

// Builds a payload around any manifest text, valid or not, which a BackupManifest object could not
// hold. The length is always the true one, so a refusal comes from the manifest itself.
QByteArray payloadOf(const QByteArray &manifest, const QByteArray &database)
{
    char length[4];
    qToBigEndian(quint32(manifest.size()), length);
    return gzipCompress(QByteArray(length, 4) + manifest + database);
}

TEST_P(BackupManifestReading, ReadsTheManifestOfAPayload)
{
    const ManifestCase &c = GetParam();
    const QByteArray payload = payloadOf(c.json, "DB");
    // An empty function marks a manifest that must be refused. The prefix of the message is
    // compared and the reader's own words after it are left open.
    if (!c.check) {
        const BackupOutcome outcome = backupOutcome([&] { BackupFile::readPayload(payload); });
        EXPECT_EQ(outcome.problem, u"damaged"_s);
        EXPECT_TRUE(outcome.message.startsWith(u"Unreadable backup payload: "_s)) << outcome.message.toStdString();
        return;
    }
    const BackupContents contents = BackupFile::readPayload(payload);
    EXPECT_EQ(contents.database, "DB");
    c.check(contents.manifest);
}

// The fields of the smallest accepted manifest, without braces, so that a case can join further
// fields to it as adjacent string literals and close the object itself. The NotJson case simply
// leaves the closing brace out.
#define BASE R"("createdAt":"2025-03-01T10:15:30.123Z","appVersion":"1.0.0+1","schemaVersion":10)"

// Wrong types are treated differently by field. A count that is not an integer becomes zero, so
// "5" and 1.5 give 0 while 7 is kept, and a keyring entry that is not text is dropped. A platform
// that is a number refuses the whole payload, although a missing one is accepted. An unknown
// environment reads as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupManifestReading,
    ::testing::Values(
        ManifestCase{"MinimalWithDefaults", "{" BASE "}",
                     [](const BackupManifest &m) {
                         EXPECT_EQ(m.schemaVersion, 10);
                         // A missing platform becomes empty text, while a missing customer name
                         // stays without a value.
                         EXPECT_EQ(m.platform, QString());
                         EXPECT_FALSE(m.customerName);
                         EXPECT_EQ(m.counts, BackupCounts{});
                         EXPECT_TRUE(m.keyring.isEmpty());
                     }},
        ManifestCase{"UnknownEnvironment", "{" BASE R"(,"environment":"staging"})",
                     [](const BackupManifest &m) { EXPECT_FALSE(m.environment); }},
        ManifestCase{"KeyringNumberDropped", "{" BASE R"(,"keyring":{"a":"x","b":5,"c":null}})",
                     [](const BackupManifest &m) { EXPECT_EQ(m.keyring, (QMap<QString, QString>{{u"a"_s, u"x"_s}})); }},
        ManifestCase{"CountAsTextIsZero", "{" BASE R"(,"counts":{"invoices":"5","receipts":7,"products":1.5}})",
                     [](const BackupManifest &m) { EXPECT_EQ(m.counts, (BackupCounts{0, 7, 0, 0})); }},
        ManifestCase{"NoSchemaVersion", R"({"createdAt":"2025-03-01T10:15:30.123Z","appVersion":"1"})", {}},
        ManifestCase{"SchemaVersionAsText", R"({"createdAt":"2025-03-01T10:15:30Z","appVersion":"1","schemaVersion":"10"})", {}},
        ManifestCase{"BadCreatedAt", R"({"createdAt":"soon","appVersion":"1","schemaVersion":10})", {}},
        // A year from -999 to -1 is written with fewer than four digits, which no reader takes back.
        ManifestCase{"CreatedAtThatCannotBeWrittenBack",
                     R"({"createdAt":"-0252-03-01T10:15:30.123Z","appVersion":"1","schemaVersion":10})", {}},
        ManifestCase{"CreatedAtInTheYearTenThousand",
                     R"({"createdAt":"10000-03-01T10:15:30.123Z","appVersion":"1","schemaVersion":10})",
                     [](const BackupManifest &m) {
                         // A year of five digits is accepted because the written form can be read
                         // back to the same manifest, unlike the negative year above.
                         EXPECT_EQ(BackupManifest::fromJson(m.toJson()), m);
                     }},
        ManifestCase{"PlatformNotText", "{" BASE R"(,"platform":3})", {}},
        ManifestCase{"KeyringNotAnObject", "{" BASE R"(,"keyring":["a"]})", {}},
        ManifestCase{"NotJson", "{" BASE, {}}),
    [](const ::testing::TestParamInfo<ManifestCase> &info) { return std::string(info.param.name); });

TEST(BackupPayload, BrokenPayloadsAreDamaged)
{
    const QByteArray good = payloadOf("{" BASE "}", "DB");
    // In order: the gzip trailer cut by three bytes, one byte too many behind the stream, no gzip
    // at all, a valid stream too short for the four length bytes, and one whose length says 256
    // where two bytes follow. The last two decompress well, so the payload's own length checks
    // must refuse them.
    for (const QByteArray &payload : {good.first(good.size() - 3), QByteArray(good + "x"), QByteArray("not gzip"),
                                      gzipCompress(QByteArray("\0\0", 2)), gzipCompress(QByteArray("\0\0\1\0{}", 6))}) {
        const BackupOutcome outcome = backupOutcome([&] { BackupFile::readPayload(payload); });
        EXPECT_EQ(outcome.problem, u"damaged"_s) << payload.toHex().toStdString();
        EXPECT_TRUE(outcome.message.startsWith(u"Unreadable backup payload: "_s)) << outcome.message.toStdString();
    }
}

} // namespace
} // namespace ravlo::test
