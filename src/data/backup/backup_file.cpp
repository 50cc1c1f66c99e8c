/*
 * Seals a manifest and a database into one password-protected backup file and opens it again. The
 * file is a 14-byte prefix, a JSON header in clear text, the ciphertext and a 16-byte tag; the
 * clear part is authenticated along with the ciphertext. Sealing derives a key from the password
 * with Argon2id, gzips the payload and encrypts it with ChaCha20-Poly1305. Opening goes the other
 * way: split() checks the clear part, the key is derived from the costs and salt found there, and
 * readPayload() unpacks what was decrypted. Failures in reading a file are thrown as
 * BackupFailure, whose problem tells a foreign, newer, damaged or wrongly unlocked file apart.
 */
#include "data/backup/backup_file.h"

#include "core/errors/failure.h"
#include "core/json/eta_date_time.h"

#include <QtEndian>

#include <argon2.h>
#include <sodium.h>

#include <limits>
#include <mutex>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace ravlo {

namespace {

constexpr QByteArrayView signature = "J8BACKUP";
constexpr quint16 formatVersion = 1;
// 8 + 2 + 4 bytes: split() reads the version at offset 8 and the header length at offset 10, so a
// signature of another length would move both.
constexpr qsizetype fixedPrefix = 14; // signature, version, header length
constexpr qsizetype keyLength = 32;
constexpr qsizetype nonceLength = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
constexpr qsizetype tagLength = crypto_aead_chacha20poly1305_IETF_ABYTES;
constexpr qsizetype minSaltLength = ARGON2_MIN_SALT_LENGTH;
const char kdfName[] = "argon2id";
const char cipherName[] = "chacha20-poly1305";

// Must run before any other libsodium call here. sodium_init() returns 1 when the library was
// already started, so only a negative result is a failure. When the lambda throws, the flag stays
// unset and the next call tries again.
void ensureSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not start");
    });
}

// Wipes a secret when it goes out of scope.
class Wiped
{
public:
    // Keeps a reference, not a copy: declare it after the array it guards, so that it is destroyed
    // first. The array must not be shared by then, because data() would detach it and the wipe
    // would reach only the new copy.
    explicit Wiped(QByteArray &bytes) : m_bytes(bytes) {}
    ~Wiped()
    {
        if (!m_bytes.isEmpty())
            sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
    }
    Wiped(const Wiped &) = delete;
    Wiped &operator=(const Wiped &) = delete;

private:
    QByteArray &m_bytes;
};

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

QByteArray backupDump(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

// Nothing when the value is not a string or holds a character outside base64; without the abort
// flag Qt would skip such characters and return other bytes. Empty text decodes to an empty array,
// so callers check the length themselves.
std::optional<QByteArray> decodeBase64(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string &text = value.get_ref<const std::string &>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// An integer of any size, held within the 64-bit signed range.
std::int64_t integerOf(const Json &value)
{
    // A value above the signed range would turn negative in a plain cast. 18446744073709551615
    // becomes 9223372036854775807 instead, which the bounds in split() then refuse as a cost. The
    // value must already be known to be an integer.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                           : std::int64_t(u);
    }
    return value.get<std::int64_t>();
}

// Null when the key is absent. The pointer leads into `object`, so it holds only as long as that
// object lives unchanged.
const Json *objectMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// True for signed and unsigned integers alike, but not for 3.0, which JSON parsing keeps as a
// floating-point number.
bool isIntegerMember(const Json &object, const char *key)
{
    const Json *value = objectMember(object, key);
    return value && value->is_number_integer();
}

// A name that is not text is returned as its JSON, and a missing one as a null string. Neither
// matches a known algorithm, so split() reports both as unknown algorithms and can show what it
// found.
QString nameIn(const Json &object)
{
    const Json *name = objectMember(object, "name");
    if (!name)
        return {};
    return name->is_string() ? fromStd(name->get<std::string>()) : fromStd(name->dump());
}

// Being noreturn, it lets split() use a pointer or optional straight after the check that calls
// this. A `cause` has to be taken inside the catch block, while the exception is still current.
[[noreturn]] void unreadableHeader(const QString &error, std::exception_ptr cause = {})
{
    throw BackupFailure(BackupProblem::damaged, u"Unreadable backup header: "_s + error,
                        FailureFields{{}, {}, {}, std::move(cause)});
}

// The length is passed to append() because the bytes may hold zeros: 300 is written as 00 00 01
// 2C.
void putBigEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// What a reader needs before it has the key: costs, salt and nonce, all stored unencrypted. The
// key order is free to change, since open() authenticates the header bytes as they stand in the
// file and does not build this JSON again.
Json headerJson(const DateTime &createdAt, const QString &appVersion, const BackupKdf &kdf, const QByteArray &nonce)
{
    Json json = Json::object();
    json["createdAt"] = toStd(createdAt.toUtc().toIso8601());
    json["appVersion"] = toStd(appVersion);
    Json k = Json::object();
    k["name"] = kdfName;
    k["memory"] = kdf.memory;
    k["iterations"] = kdf.iterations;
    k["parallelism"] = kdf.parallelism;
    k["salt"] = kdf.salt.toBase64().toStdString();
    json["kdf"] = std::move(k);
    Json c = Json::object();
    c["name"] = cipherName;
    c["nonce"] = nonce.toBase64().toStdString();
    json["cipher"] = std::move(c);
    return json;
}

struct SplitFile
{
    BackupHeader header;
    qsizetype prefixLength = 0; // the authenticated part: everything before the ciphertext
};

// Checks and takes apart the clear part without a password. The values are only plausible at this
// point; they are proven unchanged once open() has verified the tag. The size is tested first, so
// the fixed-offset reads below stay inside the array.
SplitFile split(const QByteArray &bytes)
{
    if (bytes.size() < fixedPrefix || !BackupFile::hasSignature(bytes))
        throw BackupFailure(BackupProblem::notABackup, u"Not an J8 Invoice backup"_s);
    const auto version = qFromBigEndian<quint16>(bytes.constData() + 8);
    if (version == 0)
        throw BackupFailure(BackupProblem::notABackup, u"Not an J8 Invoice backup"_s);
    // Decided before the header is looked at, so that a later format with another header is
    // reported as newer and not as damaged.
    if (version > formatVersion)
        throw BackupFailure(BackupProblem::newerVersion,
                            u"Backup format "_s + QString::number(version) + u" is newer than this app"_s);
    const auto headerLength = qFromBigEndian<quint32>(bytes.constData() + 10);
    // A written header is a few hundred bytes; parsing megabytes of crafted JSON would take
    // memory out of all proportion before anything is refused.
    if (headerLength > BackupFile::maxHeaderLength)
        throw BackupFailure(BackupProblem::damaged,
                            u"The backup header is "_s + QString::number(headerLength) + u" bytes long"_s);
    // Added up in 64 bits so that the sum cannot wrap. A 300-byte header needs a file of at least
    // 300 + 14 + 16 = 330 bytes, which keeps the ciphertext length in open() from going negative.
    if (quint64(bytes.size()) < quint64(headerLength) + fixedPrefix + tagLength)
        throw BackupFailure(BackupProblem::damaged, u"The backup is cut short"_s);

    Json json;
    try {
        // The view ends at the header's stated length, because ciphertext follows directly with no
        // terminator between them.
        json = Json::parse(std::string_view(bytes.constData() + fixedPrefix, headerLength));
    } catch (const std::exception &e) {
        unreadableHeader(QString::fromUtf8(e.what()), std::current_exception());
    }
    if (!json.is_object())
        unreadableHeader(u"the header is not a JSON object"_s);
    const Json *kdf = objectMember(json, "kdf");
    const Json *cipher = objectMember(json, "cipher");
    if (!kdf || !kdf->is_object() || !cipher || !cipher->is_object())
        unreadableHeader(u"\"kdf\" and \"cipher\" must be objects"_s);
    // All three are checked here, so the dereferences and integerOf() calls below cannot meet a
    // missing or non-integer member.
    for (const char *key : {"memory", "iterations", "parallelism"}) {
        if (!isIntegerMember(*kdf, key))
            unreadableHeader(u"\"kdf\" has no integer \""_s + QLatin1StringView(key) + u'"');
    }

    const QString kdfText = nameIn(*kdf);
    const QString cipherText = nameIn(*cipher);
    if (kdfText != QLatin1StringView(kdfName) || cipherText != QLatin1StringView(cipherName))
        throw BackupFailure(BackupProblem::newerVersion, u"Unknown backup algorithms "_s + kdfText + u'/' + cipherText);

    SplitFile result;
    BackupKdf &costs = result.header.kdf;
    costs.memory = integerOf(*objectMember(*kdf, "memory"));
    costs.iterations = integerOf(*objectMember(*kdf, "iterations"));
    costs.parallelism = integerOf(*objectMember(*kdf, "parallelism"));
    // These costs come from the file and decide how much memory and time derive() spends, so they
    // are bounded before any key is derived. The order matters: parallelism is limited before it
    // is multiplied by 8, and memory and iterations before their product, so neither
    // multiplication overflows. Argon2 needs 8 KiB per lane, so a parallelism of 4 asks for a
    // memory of at least 32. A backup sealed with costs outside these bounds could not be opened
    // again.
    const bool plausible = costs.parallelism >= 1 && costs.parallelism <= 8 && costs.iterations >= 1
        && costs.iterations <= 16 && costs.memory >= 8 * costs.parallelism
        && costs.memory <= BackupFile::maxMemory && costs.memory * costs.iterations <= BackupFile::maxMemoryTimesIterations;
    if (!plausible)
        throw BackupFailure(BackupProblem::damaged, u"Implausible key derivation costs"_s);

    const Json *nonceValue = objectMember(*cipher, "nonce");
    if (!nonceValue || !nonceValue->is_string())
        unreadableHeader(u"\"nonce\" is not text"_s);
    const std::optional<QByteArray> nonce = decodeBase64(*nonceValue);
    if (!nonce)
        unreadableHeader(u"\"nonce\" is not base64"_s);
    // The cipher takes the nonce as a bare pointer and reads 12 bytes from it, so a shorter one
    // would be read past its end.
    if (nonce->size() != nonceLength)
        throw BackupFailure(BackupProblem::damaged, u"Bad nonce length"_s);
    result.header.nonce = *nonce;

    const Json *createdAt = objectMember(json, "createdAt");
    std::optional<DateTime> created;
    if (createdAt && createdAt->is_string())
        created = parseIso8601DateTime(QString::fromStdString(createdAt->get<std::string>()));
    if (!created)
        unreadableHeader(u"\"createdAt\" is not an ISO 8601 date-time"_s);
    result.header.createdAt = created->toUtc();
    const Json *appVersion = objectMember(json, "appVersion");
    if (!appVersion || !appVersion->is_string())
        unreadableHeader(u"\"appVersion\" is not text"_s);
    result.header.appVersion = fromStd(appVersion->get<std::string>());
    const Json *saltValue = objectMember(*kdf, "salt");
    // A missing salt and one that is not base64 text both end up empty here and get the same
    // error.
    const std::optional<QByteArray> salt = saltValue ? decodeBase64(*saltValue) : std::nullopt;
    if (!salt)
        unreadableHeader(u"\"salt\" is not base64 text"_s);
    if (salt->size() < minSaltLength)
        throw BackupFailure(BackupProblem::damaged, u"Bad salt length"_s);
    costs.salt = *salt;
    // The ciphertext starts here: a 300-byte header gives 314.
    result.prefixLength = fixedPrefix + qsizetype(headerLength);
    return result;
}

// Only an absent member gets the fallback; one that is present but not text, null included,
// throws.
QString backupTextOr(const Json &object, const char *key, const QString &fallback)
{
    const Json *value = objectMember(object, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        throw std::invalid_argument(std::string("\"") + key + "\" is not text");
    return fromStd(value->get<std::string>());
}

// Returns a reference into `object`, which must outlive it. The exception becomes a "damaged"
// failure in readPayload().
const Json &requiredMember(const Json &object, const char *key)
{
    const Json *value = objectMember(object, key);
    if (!value)
        throw std::invalid_argument(std::string("\"") + key + "\" is missing");
    return *value;
}

// An object member or, when absent, an empty object.
Json objectOr(const Json &object, const char *key)
{
    const Json *value = objectMember(object, key);
    if (!value)
        return Json::object();
    if (!value->is_object())
        throw std::invalid_argument(std::string("\"") + key + "\" is not an object");
    return *value;
}

} // namespace

// The same password, costs and salt give the same 32-byte key, which is how open() finds the key
// again. The password counts by its UTF-8 bytes. The caller owns the key and wipes it.
QByteArray BackupKdf::derive(const QString &password) const
{
    // Argon2 takes 32-bit numbers. Without this check a cost of 4294967297 would be cut to 1 and
    // silently give a weak key; sealWith() passes on costs that split() has not seen.
    const auto fits = [](std::int64_t v) { return v >= 0 && v <= std::int64_t(std::numeric_limits<std::uint32_t>::max()); };
    if (!fits(memory) || !fits(iterations) || !fits(parallelism) || !fits(salt.size()))
        throw BackupFailure(BackupProblem::damaged, u"Key derivation failed: parameters out of range"_s);
    QByteArray secret = password.toUtf8();
    Wiped wipeSecret(secret);
    QByteArray key(keyLength, Qt::Uninitialized);
    // Argon2 takes the iterations before the memory, the reverse of the order in the header. All
    // are integers, so a swap would compile and yield another key.
    const int rc = argon2id_hash_raw(std::uint32_t(iterations), std::uint32_t(memory), std::uint32_t(parallelism),
                                     secret.constData(), size_t(secret.size()), salt.constData(), size_t(salt.size()),
                                     key.data(), size_t(key.size()));
    if (rc != ARGON2_OK)
        throw BackupFailure(BackupProblem::damaged,
                            u"Key derivation failed: "_s + QString::fromUtf8(argon2_error_message(rc)));
    return key;
}

nlohmann::ordered_json BackupCounts::toJson() const
{
    Json json = Json::object();
    json["invoices"] = invoices;
    json["receipts"] = receipts;
    json["products"] = products;
    json["customers"] = customers;
    return json;
}

// Lenient on purpose of display: anything but an integer counts as 0, and so does every count when
// `object` is not an object.
BackupCounts BackupCounts::fromJson(const nlohmann::ordered_json &object)
{
    const auto count = [&](const char *key) -> std::int64_t {
        const Json *value = object.is_object() ? objectMember(object, key) : nullptr;
        return value && value->is_number_integer() ? integerOf(*value) : 0;
    };
    // Filled by position, so this order must match the order of the fields in BackupCounts.
    return {count("invoices"), count("receipts"), count("products"), count("customers")};
}

nlohmann::ordered_json BackupManifest::toJson() const
{
    Json json = Json::object();
    json["createdAt"] = toStd(createdAt.toUtc().toIso8601());
    json["appVersion"] = toStd(appVersion);
    json["schemaVersion"] = schemaVersion;
    json["platform"] = toStd(platform);
    json["deviceName"] = toStd(deviceName);
    json["deviceUid"] = toStd(deviceUid);
    // Left out when unset, so that fromJson() leaves it unset too; an empty text would read back
    // as a name that is present.
    if (customerName)
        json["customerName"] = toStd(*customerName);
    if (environment)
        json["environment"] = toStd(valueName(*environment));
    json["counts"] = counts.toJson();
    Json entries = Json::object();
    for (auto it = keyring.cbegin(); it != keyring.cend(); ++it)
        entries[toStd(it.key())] = toStd(it.value());
    json["keyring"] = std::move(entries);
    return json;
}

// Creation time, app version and schema version are required; the rest may be absent. Throws
// std::invalid_argument for a member it cannot accept, which readPayload() turns into a
// BackupFailure.
BackupManifest BackupManifest::fromJson(const nlohmann::ordered_json &object)
{
    if (!object.is_object())
        throw std::invalid_argument("the manifest is not a JSON object");
    BackupManifest manifest;
    const Json &created = requiredMember(object, "createdAt");
    const std::optional<DateTime> time =
        created.is_string() ? parseIso8601DateTime(fromStd(created.get<std::string>())) : std::nullopt;
    // A manifest is written again as it was read: a time whose own text does not read back (a
    // year from -999 to -1 gets fewer than four digits) is no creation time.
    if (!time || !parseIso8601DateTime(time->toUtc().toIso8601()))
        throw std::invalid_argument("\"createdAt\" is not an ISO 8601 date-time");
    manifest.createdAt = time->toUtc();
    const Json &appVersion = requiredMember(object, "appVersion");
    if (!appVersion.is_string())
        throw std::invalid_argument("\"appVersion\" is not text");
    manifest.appVersion = fromStd(appVersion.get<std::string>());
    const Json &schema = requiredMember(object, "schemaVersion");
    if (!schema.is_number_integer())
        throw std::invalid_argument("\"schemaVersion\" is not an integer");
    const std::int64_t schemaNumber = integerOf(schema);
    // Clamped, since a plain cast could wrap: 3000000000 becomes 2147483647 and stays a large
    // version, where wrapping would make it negative.
    manifest.schemaVersion = int(std::clamp<std::int64_t>(schemaNumber, std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max()));
    manifest.platform = backupTextOr(object, "platform", {});
    manifest.deviceName = backupTextOr(object, "deviceName", {});
    manifest.deviceUid = backupTextOr(object, "deviceUid", {});
    if (objectMember(object, "customerName"))
        manifest.customerName = backupTextOr(object, "customerName", {});
    if (const Json *environment = objectMember(object, "environment"); environment && environment->is_string())
        manifest.environment = etaEnvironmentKindByName(fromStd(environment->get<std::string>()));
    manifest.counts = BackupCounts::fromJson(objectOr(object, "counts"));
    // objectOr() returns a copy, and items() only refers to it, so it needs a name to live through
    // the loop. Entries that are not text are passed over.
    const Json keyring = objectOr(object, "keyring");
    for (const auto &[key, value] : keyring.items()) {
        if (value.is_string())
            manifest.keyring.insert(fromStd(key), fromStd(value.get<std::string>()));
    }
    return manifest;
}

// The size goes first because first() must not be asked for more bytes than there are.
bool BackupFile::hasSignature(const QByteArray &bytes)
{
    return bytes.size() >= signature.size() && QByteArrayView(bytes).first(signature.size()) == signature;
}

// Needs no password, but the whole file: split() also refuses one too short for its header and
// tag. What it returns has not been authenticated.
BackupHeader BackupFile::header(const QByteArray &bytes)
{
    return split(bytes).header;
}

// Draws a new salt and nonce for each backup, so the same password gives a different key each
// time. Using one nonce twice with the same key would break the cipher's secrecy. The costs are
// the defaults of BackupKdf.
QByteArray BackupFile::seal(const BackupContents &contents, const QString &password)
{
    ensureSodium();
    QByteArray salt(BackupKdf::writtenSaltLength, Qt::Uninitialized);
    randombytes_buf(salt.data(), size_t(salt.size()));
    QByteArray nonce(nonceLength, Qt::Uninitialized);
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    BackupKdf kdf;
    kdf.salt = salt;
    return sealWith(contents, password, kdf, nonce);
}

// Writes with the salt and nonce it is given, so the caller must not repeat a nonce under the same
// key.
QByteArray BackupFile::sealWith(const BackupContents &contents, const QString &password, const BackupKdf &kdf,
                                const QByteArray &nonce)
{
    ensureSodium();
    if (nonce.size() != nonceLength || kdf.salt.size() < minSaltLength)
        throw std::invalid_argument("a backup needs a 12-byte nonce and a salt of at least 8 bytes");
    const QByteArray header = backupDump(headerJson(contents.manifest.createdAt, contents.manifest.appVersion, kdf, nonce));
    // The prefix has to be complete before encryption, because the tag covers it: a byte changed
    // afterwards makes open() fail.
    QByteArray prefix;
    prefix.reserve(fixedPrefix + header.size());
    prefix.append(signature);
    prefix.append(char(0)).append(char(formatVersion));
    putBigEndian32(prefix, quint32(header.size()));
    prefix.append(header);

    const QByteArray manifest = backupDump(contents.manifest.toJson());
    QByteArray manifestLength;
    putBigEndian32(manifestLength, quint32(manifest.size()));
    // The length in front lets readPayload() find where the manifest ends and the database begins.
    // Compression comes before encryption, as ciphertext hardly shrinks.
    const QByteArray compressed = gzipCompressPieces({manifestLength, manifest, contents.database});

    QByteArray key = kdf.derive(password);
    Wiped wipeKey(key);
    // The ciphertext is as long as its input. With a 314-byte prefix and 1000 compressed bytes the
    // file has 1330 bytes: ciphertext from 314, tag from 1314.
    QByteArray file(prefix.size() + compressed.size() + tagLength, Qt::Uninitialized);
    std::memcpy(file.data(), prefix.constData(), size_t(prefix.size()));
    auto *cipherText = reinterpret_cast<unsigned char *>(file.data() + prefix.size());
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(
        cipherText, cipherText + compressed.size(), nullptr, reinterpret_cast<const unsigned char *>(compressed.constData()),
        quint64(compressed.size()), reinterpret_cast<const unsigned char *>(prefix.constData()), quint64(prefix.size()),
        nullptr, reinterpret_cast<const unsigned char *>(nonce.constData()),
        reinterpret_cast<const unsigned char *>(key.constData()));
    return file;
}

BackupContents BackupFile::open(const QByteArray &bytes, const QString &password)
{
    ensureSodium();
    const SplitFile parts = split(bytes);
    // The reverse of the sizes in sealWith(): 1330 - 314 - 16 = 1000. split() has made sure that
    // it is not negative.
    const qsizetype cipherLength = bytes.size() - parts.prefixLength - tagLength;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    QByteArray key = parts.header.kdf.derive(password);
    Wiped wipeKey(key);
    QByteArray compressed(cipherLength, Qt::Uninitialized);
    const int rc = crypto_aead_chacha20poly1305_ietf_decrypt_detached(
        reinterpret_cast<unsigned char *>(compressed.data()), nullptr, data + parts.prefixLength, quint64(cipherLength),
        data + parts.prefixLength + cipherLength, data, quint64(parts.prefixLength),
        reinterpret_cast<const unsigned char *>(parts.header.nonce.constData()),
        reinterpret_cast<const unsigned char *>(key.constData()));
    // The tag fails alike for a wrong password and for a changed prefix, ciphertext or tag, so the
    // two cannot be told apart. Nothing is unpacked before this check has passed.
    if (rc != 0)
        throw BackupFailure(BackupProblem::wrongPassword, u"Wrong password, or the file was changed"_s);
    return readPayload(compressed);
}

// Takes the decrypted, still compressed payload. Errors from unpacking, parsing and
// BackupManifest::fromJson() leave as one "damaged" failure that keeps the original exception as
// its cause.
BackupContents BackupFile::readPayload(const QByteArray &compressed)
{
    try {
        QByteArray plain = gzipDecompress(compressed);
        if (plain.size() < 4)
            throw std::runtime_error("the payload has no manifest length");
        const auto manifestLength = qFromBigEndian<quint32>(plain.constData());
        // Widened to 64 bits, or a length near 4294967295 would wrap when 4 is added and pass the
        // test.
        if (quint64(manifestLength) + 4 > quint64(plain.size()))
            throw std::runtime_error("the manifest length points past the end");
        const Json json = Json::parse(std::string_view(plain.constData() + 4, manifestLength));
        BackupContents contents;
        contents.manifest = BackupManifest::fromJson(json);
        // In place: the database is most of the payload.
        plain.remove(0, 4 + qsizetype(manifestLength));
        // With a 200-byte manifest the first 204 bytes are gone by now, and what is left is the
        // database. The manifest was parsed before that, as its text lay in the removed bytes.
        contents.database = std::move(plain);
        return contents;
    } catch (const std::exception &e) {
        throw BackupFailure(BackupProblem::damaged, u"Unreadable backup payload: "_s + QString::fromUtf8(e.what()),
                            FailureFields{{}, {}, {}, std::current_exception()});
    }
}

} // namespace ravlo
