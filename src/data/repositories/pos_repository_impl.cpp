/*
 * Keeps the POS devices of one environment: profile and receipt chain position in a database
 * table, credentials in a separate store. Saving commits the row first, then writes the
 * credentials and touches the row again. The chain position is derived from stored receipts when a
 * device is first inserted; later profile saves leave it alone, and setChainHead changes it. The
 * coroutines hold a shared pointer to their own object, so it survives until they finish.
 */
#include "data/repositories/pos_repository_impl.h"

#include "core/errors/failure.h"
#include "data/local/database/app_database.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Sorting the flag in descending order puts this device first, then the others by serial.
const QString kSelectProfiles =
    u"SELECT profile_json, this_device FROM pos_devices WHERE env = ? ORDER BY this_device DESC, serial"_s;
const QString kSelectProfile = u"SELECT profile_json, this_device FROM pos_devices WHERE env = ? AND serial = ?"_s;

// The row's flag prevails over the one inside the JSON.
PosProfile profileFromRow(const SqlRow &row)
{
    // Kept in a variable because begin and end must point into the same buffer. The parse throws
    // on malformed JSON, and nothing here catches it.
    const QByteArray text = row.text(0).toUtf8();
    PosProfile profile = PosProfile::fromJson(nlohmann::ordered_json::parse(text.begin(), text.end()));
    // writeDevice clears the flag column of other devices without rewriting their JSON, so a
    // device that lost the flag may still say true inside its profile_json.
    profile.thisDevice = row.boolean(1);
    return profile;
}

} // namespace

// The coroutines call shared_from_this, which throws std::bad_weak_ptr unless a shared_ptr already
// owns the object, so instances have to be made this way.
std::shared_ptr<PosRepositoryImpl> PosRepositoryImpl::create(std::shared_ptr<AppDatabase> db,
                                                             CredentialStore credentials, EtaEnvironment environment,
                                                             const Clock &clock)
{
    return std::shared_ptr<PosRepositoryImpl>(
        new PosRepositoryImpl(std::move(db), std::move(credentials), std::move(environment), clock));
}

// m_env is computed from m_environment, so the class must declare m_environment first: members are
// initialised in declaration order, whatever the order written here.
PosRepositoryImpl::PosRepositoryImpl(std::shared_ptr<AppDatabase> db, CredentialStore credentials,
                                     EtaEnvironment environment, const Clock &clock)
    : m_db(std::move(db)), m_credentials(std::move(credentials)), m_environment(std::move(environment)),
      m_env(m_environment.storageKey()), m_clock(clock)
{
}

QCoro::Task<QList<PosProfile>> PosRepositoryImpl::profiles()
{
    auto self = shared_from_this();
    SqlArgs args{m_env};
    auto task = m_db->select(kSelectProfiles, std::move(args), &profileFromRow);
    co_return co_await task;
}

// Not a coroutine, so it needs no `self`: none of its own code runs after the stream is returned.
WatchStream<QList<PosProfile>> PosRepositoryImpl::watchProfiles()
{
    return m_db->watch(kSelectProfiles, {m_env}, &profileFromRow);
}

// The serial is compared as given, whereas writeDevice stores it trimmed, so callers pass the
// stored form.
QCoro::Task<std::optional<PosProfile>> PosRepositoryImpl::profile(QString serial)
{
    auto self = shared_from_this();
    SqlArgs args{m_env, serial};
    auto task = m_db->selectOne(kSelectProfile, std::move(args), &profileFromRow);
    co_return co_await task;
}

QCoro::Task<std::optional<PosCredentials>> PosRepositoryImpl::credentials(QString serial)
{
    auto self = shared_from_this();
    auto task = m_credentials.readPosCredentials(m_environment, serial);
    co_return co_await task;
}

// Inserts or updates one device and returns the trimmed serial it is stored under. It runs several
// dependent statements and opens no transaction itself, so the caller must provide one; otherwise
// a failure midway could leave no device flagged.
QString PosRepositoryImpl::writeDevice(SqlSession &session, const QString &env, const PosProfile &profile,
                                       const DateTime &nowUtc)
{
    const QString serial = profile.serial.trimmed();
    if (serial.isEmpty())
        throw InvalidInputFailure(u"A POS needs a serial number"_s);
    // Clears the flag on every row of the environment, this device's included; the write below
    // sets it again. At most one device thus ends up flagged. Saving a profile without the flag
    // leaves the other rows alone.
    if (profile.thisDevice)
        session.execute(u"UPDATE pos_devices SET this_device = 0 WHERE env = ?"_s, {env});
    // The JSON gets the trimmed serial too, so it agrees with the serial column.
    PosProfile stored = profile;
    stored.serial = serial;
    const QString json = QString::fromStdString(stored.toJson().dump());
    const bool exists = session
                            .selectInteger(u"SELECT COUNT(*) FROM pos_devices WHERE env = ? AND serial = ?"_s,
                                           {env, serial})
                            .value_or(0)
                        > 0;
    // last_uuid and next_sequence are left out on purpose of this update: editing a profile must
    // not move the receipt chain.
    if (exists) {
        session.update(AppDatabase::posDevices(),
                       {{u"profile_json"_s, json}, {u"this_device"_s, profile.thisDevice}, {u"updated_at"_s, nowUtc}},
                       u"env = ? AND serial = ?"_s, {env, serial});
        return serial;
    }
    // The newest receipt by issue time that is not a correction heads the chain (imported older
    // receipts may carry higher sequences); any receipt counts for the sequence.
    const std::int64_t nextSequence =
        session.selectInteger(u"SELECT MAX(sequence) FROM pos_receipts WHERE env = ? AND pos_serial = ?"_s,
                              {env, serial})
            .value_or(0)
        + 1;
    // If the newest receipt is a correction with sequence 9 and the one before it is an ordinary
    // receipt with 8, the head is the uuid of 8 while the next sequence is 10. Without receipts
    // the head is empty and the sequence starts at 1, since MAX over no rows is NULL and falls
    // back to 0.
    const QString lastUuid =
        session
            .selectOne(u"SELECT uuid FROM pos_receipts WHERE env = ? AND pos_serial = ? AND original_uuid IS NULL "
                       "ORDER BY date_time_issued DESC, sequence DESC LIMIT 1"_s,
                       {env, serial}, [](const SqlRow &row) { return row.text(0); })
            .value_or(QString());
    session.insert(AppDatabase::posDevices(), {{u"env"_s, env},
                                               {u"serial"_s, serial},
                                               {u"profile_json"_s, json},
                                               {u"this_device"_s, profile.thisDevice},
                                               {u"last_uuid"_s, lastUuid},
                                               {u"next_sequence"_s, nextSequence},
                                               {u"updated_at"_s, nowUtc}});
    return serial;
}

QCoro::Task<> PosRepositoryImpl::save(PosProfile profile, std::optional<PosCredentials> credentials)
{
    auto self = shared_from_this();
    // Rejects a blank serial before a transaction is opened; writeDevice checks again for itself.
    if (profile.serial.trimmed().isEmpty())
        throw InvalidInputFailure(u"A POS needs a serial number"_s);
    const DateTime now = m_clock.nowUtc();
    auto write = m_db->transaction(
        [env = m_env, profile, now](SqlSession &s) { return writeDevice(s, env, profile, now); });
    // Awaited before the credentials are touched, so a failed row write leaves them unchanged. The
    // serial returned is the trimmed one, which keeps both stores under the same key. They share
    // no transaction: if the credential write fails, the row stays saved.
    const QString serial = co_await write;
    if (credentials) {
        auto store = m_credentials.writePosCredentials(m_environment, serial, *credentials);
        co_await store;
        // The row changed before the key store held the new credentials: a client made in between
        // from the old ones is dropped by this second change.
        auto touch = m_db->execute(u"UPDATE pos_devices SET updated_at = ? WHERE env = ? AND serial = ?"_s,
                                   {m_clock.nowUtc(), m_env, serial});
        co_await touch;
    }
}

// Deletes the device row, then its credentials. The receipts stay, so saving the same serial again
// rebuilds the chain position from them.
QCoro::Task<> PosRepositoryImpl::remove(QString serial)
{
    auto self = shared_from_this();
    auto del = m_db->execute(u"DELETE FROM pos_devices WHERE env = ? AND serial = ?"_s, {m_env, serial});
    co_await del;
    auto forget = m_credentials.deletePosCredentials(m_environment, serial);
    co_await forget;
}

QCoro::Task<PosChainState> PosRepositoryImpl::chain(QString serial)
{
    auto self = shared_from_this();
    SqlArgs args{m_env, serial};
    auto task = m_db->selectOne(u"SELECT last_uuid, next_sequence FROM pos_devices WHERE env = ? AND serial = ?"_s,
                                std::move(args), [](const SqlRow &row) {
                                    return PosChainState{row.text(0), row.integer(1)};
                                });
    const std::optional<PosChainState> state = co_await task;
    // A serial without a row yields a default-constructed PosChainState, not an error.
    co_return state.value_or(PosChainState{});
}

// Overwrites the chain position of an existing device; for an unknown serial the update matches no
// row.
QCoro::Task<> PosRepositoryImpl::setChainHead(QString serial, QString uuid, std::optional<std::int64_t> nextSequence)
{
    auto self = shared_from_this();
    // A blank uuid is stored as an empty string, the value writeDevice gives a device without
    // receipts. Without nextSequence the stored number is kept.
    RowValues values{{u"last_uuid"_s, uuid.trimmed()}};
    if (nextSequence)
        values.append({u"next_sequence"_s, *nextSequence});
    auto task = m_db->run([values, env = m_env, serial](SqlSession &s) {
        return s.update(AppDatabase::posDevices(), values, u"env = ? AND serial = ?"_s, {env, serial});
    });
    co_await task;
}

} // namespace ravlo
