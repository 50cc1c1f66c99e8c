/*
 * Reads the installation entry from the secure store and derives the state that cloud sync starts
 * from. state() fills in a missing device id, computes the session id from the credential and
 * takes the generation from the sync store's mark.
 */
#include "data/sync/cloud_account.h"

#include "core/crypto/sha256.h"
#include "core/json/json_reader.h"
#include "core/logging/redactor.h"
#include "data/backup/backup_maker.h"
#include "data/local/secure_store.h"

#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

QString KeyStoreCloudAccount::sessionIdFor(const QString &credential)
{
    // The fixed prefix keeps the id different from a plain SHA-256 of the credential. Sixteen hex
    // characters are the first 8 bytes of the digest.
    const QByteArray input = QByteArray("ravlo cloud sync session\n") + credential.toUtf8();
    const QByteArray digest = sha256(input);
    return QString::fromLatin1(digest.toHex().left(16));
}

QCoro::Task<CloudAccountState> KeyStoreCloudAccount::state()
{
    const QString key = QString::fromUtf16(installationIdentifierKey);
    auto reading = m_secrets->read(key);
    const auto stored = co_await reading;
    CloudAccountState state;
    const auto entry = stored ? JsonReader::tryFrom(*stored) : std::nullopt;
    if (!entry)
        co_return state;
    state.serviceUrl = entry->nonEmpty(u"serviceUrl").value_or(QString());
    state.credential = entry->nonEmpty(u"credential").value_or(QString());
    state.deviceId = entry->nonEmpty(u"deviceId").value_or(QString());
    // Registered before the early return, so the credential is known to the redactor even when the
    // address is missing and sync stays off.
    Redactor::instance().registerSecret(state.credential);
    if (state.serviceUrl.isEmpty() || state.credential.isEmpty())
        co_return state;
    if (state.deviceId.isEmpty()) {
        state.deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Starts from the entry as read, so its other fields survive the rewrite. It is stored
        // before the state is returned, so later calls find the same id.
        nlohmann::ordered_json updated = entry->raw();
        updated["deviceId"] = state.deviceId.toStdString();
        auto writing = m_secrets->write(key, QString::fromStdString(updated.dump()));
        co_await writing;
    }
    state.enabled = true;
    state.sessionId = sessionIdFor(state.credential);
    auto marking = m_store.mark();
    const auto mark = co_await marking;
    state.generation = mark ? mark->generation : 0;
    co_return state;
}

} // namespace ravlo
