#pragma once

#include "core/config/eta_environment.h"
#include "core/utils/date_time.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace ravlo {

// The Argon2id parameters of a backup and the key they give.
struct BackupKdf
{
    // What this program writes: 19 MiB, 2 passes, one lane, 16 bytes of salt.
    static constexpr std::int64_t writtenMemory = 19456;
    static constexpr std::int64_t writtenIterations = 2;
    static constexpr std::int64_t writtenParallelism = 1;
    static constexpr int writtenSaltLength = 16;

    std::int64_t memory = writtenMemory; // KiB
    std::int64_t iterations = writtenIterations;
    std::int64_t parallelism = writtenParallelism;
    QByteArray salt;

    // The 32-byte key of the password's UTF-8 bytes; throws BackupFailure damaged when Argon2 refuses
    // the parameters. The password's bytes are wiped before it returns.
    QByteArray derive(const QString &password) const;

    friend bool operator==(const BackupKdf &, const BackupKdf &) = default;
};

// The unencrypted front of a backup file.
struct BackupHeader
{
    DateTime createdAt;
    QString appVersion;
    BackupKdf kdf;
    QByteArray nonce;

    friend bool operator==(const BackupHeader &, const BackupHeader &) = default;
};

struct BackupCounts
{
    std::int64_t invoices = 0;
    std::int64_t receipts = 0;
    std::int64_t products = 0;
    std::int64_t customers = 0;

    nlohmann::ordered_json toJson() const;
    // Each count is taken when it is an integer and is 0 otherwise.
    static BackupCounts fromJson(const nlohmann::ordered_json &object);

    friend bool operator==(const BackupCounts &, const BackupCounts &) = default;
};

// The encrypted description of a backup's contents.
struct BackupManifest
{
    DateTime createdAt;
    QString appVersion;
    int schemaVersion = 0;
    QString platform;
    QString deviceName;
    QString deviceUid;
    std::optional<QString> customerName;
    std::optional<EtaEnvironmentKind> environment;
    BackupCounts counts;
    QMap<QString, QString> keyring;

    nlohmann::ordered_json toJson() const;
    // Throws std::invalid_argument naming what it refuses: a missing or mistyped "createdAt",
    // "appVersion" or "schemaVersion", a describing text of another type, "counts" or "keyring"
    // that is not an object. An unknown environment reads as none, a keyring value that is not
    // text is dropped.
    static BackupManifest fromJson(const nlohmann::ordered_json &object);

    friend bool operator==(const BackupManifest &, const BackupManifest &) = default;
};

struct BackupContents
{
    BackupManifest manifest;
    QByteArray database;

    friend bool operator==(const BackupContents &, const BackupContents &) = default;
};

// The sealed backup file: a plain header, then the gzip of the manifest and the database encrypted
// with ChaCha20-Poly1305 under a key from Argon2id; the header is authenticated with the rest.
// Every failure to read is a BackupFailure.
class BackupFile
{
public:
    // Key-derivation costs above these are refused before any memory is taken: a crafted header
    // must not make opening allocate a gigabyte and spin before the password is even checked.
    static constexpr std::int64_t maxMemory = 262144;
    static constexpr std::int64_t maxMemoryTimesIterations = 1048576;
    // A longer header is damaged before it is parsed.
    static constexpr quint32 maxHeaderLength = 64 * 1024;

    static QByteArray seal(const BackupContents &contents, const QString &password);
    static BackupContents open(const QByteArray &bytes, const QString &password);
    // Reads and checks the header alone; needs no password.
    static BackupHeader header(const QByteArray &bytes);
    static bool hasSignature(const QByteArray &bytes);

    // Test seams: sealing with chosen key-derivation parameters, salt and nonce, and reading a
    // decrypted payload (gunzip, manifest length, manifest, database).
    static QByteArray sealWith(const BackupContents &contents, const QString &password, const BackupKdf &kdf,
                               const QByteArray &nonce);
    static BackupContents readPayload(const QByteArray &compressed);
};

// gzip, one stream at level 6 with a 15-bit window, and back. gunzip throws std::runtime_error on
// data that is not exactly one complete gzip stream.
QByteArray gzipCompress(const QByteArray &data);
// One gzip stream of the pieces one after another, without joining them first.
QByteArray gzipCompressPieces(std::initializer_list<QByteArrayView> pieces);
QByteArray gzipDecompress(const QByteArray &data);

} // namespace ravlo
