/*
 * Ties remote signing to the cloud account. The account entry combines the cloud account's state
 * with the kind of the saved connection, and exists only while that state is loaded and enabled.
 * The client entry and the signer status entry both derive from it, one taking the service URL and
 * the other only whether an account exists. The status controller keeps the last known stations as
 * JSON in the key-value table, so they can be shown again before the service is next asked.
 */
#include "presentation/app/services/remote_signing_entries.h"

#include "core/json/outside_json.h"
#include "data/local/database/app_database.h"
#include "data/sync/cloud_account.h"
#include "presentation/app/services/cloud_entries.h"
#include "presentation/app/services/data_entries.h"
#include "presentation/app/services/root_entries.h"

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// The account is taken by value, so the coroutine itself keeps it alive across the await. Each
// call reads the state afresh, and an account switched off since the entry was built yields
// nothing instead of an old credential.
QCoro::Task<std::optional<CloudCredentials>> credentialsOf(std::shared_ptr<CloudAccount> account)
{
    auto reading = account->state();
    const auto state = co_await reading;
    if (!state.enabled)
        co_return std::nullopt;
    co_return CloudCredentials{state.credential, state.deviceId};
}

} // namespace

// Writes only the signers, in their order; a status without signers becomes "[]".
QString KnownSignerStatusController::toStored(const CloudSigningStatus &status)
{
    auto list = nlohmann::ordered_json::array();
    for (const auto &signer : status.signers)
        list.push_back(signer.toJson());
    return QString::fromStdString(list.dump());
}

CloudSigningStatus KnownSignerStatusController::fromStored(const QString &text)
{
    CloudSigningStatus status;
    const auto json = parseOutsideJson(text.toStdString());
    if (!json || !json->is_array())
        return status;
    for (const auto &item : *json) {
        // The try stands inside the loop so that one bad item costs only itself: a good, a bad and
        // a good station give a list of two.
        try {
            status.signers << CloudSigner::fromJson(item);
        } catch (const std::exception &) {
            // A damaged station is left out; the next reading replaces the list.
        }
    }
    return status;
}

QCoro::Task<std::optional<CloudSigningStatus>> KnownSignerStatusController::load()
{
    // Checked before the database is touched, so a list stored while an account existed is not
    // shown without one.
    if (!m_hasAccount)
        co_return std::nullopt;
    auto db = m_db;
    auto reading = db->run([](SqlSession &s) {
        return s.selectOne(u"SELECT value FROM key_values WHERE key = ?"_s, {QString::fromUtf16(kKey)},
                           [](const SqlRow &r) { return r.text(0); });
    });
    const auto text = co_await reading;
    // A missing row gives an empty status, not nullopt, which is kept for "no account".
    co_return text ? fromStored(*text) : CloudSigningStatus{};
}

QCoro::Task<> KnownSignerStatusController::remember(CloudSigningStatus status)
{
    // The state's value is optional twice over: the outer level says whether it has loaded, the
    // inner one whether an account exists. The status is wrapped twice to match, and before
    // loading it equals nothing, so it is written.
    if (!m_hasAccount || state().value == std::optional(std::optional(status)))
        co_return;
    QPointer<StateHolderSignals> self(this);
    auto db = m_db;
    const QString text = toStored(status);
    auto writing = db->run([text](SqlSession &s) {
        s.execute(u"INSERT INTO key_values (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"_s,
                  {QString::fromUtf16(kKey), text});
    });
    co_await writing;
    // Published only after the write, so a failed write throws to the caller and leaves the state
    // alone. The holder may be gone by now, hence the pointer check.
    if (self)
        setValue(std::move(status));
}

RemoteSigningEntries::RemoteSigningEntries(RootEntries &root, DataEntries &data, CloudEntries &cloud)
    : remoteSigningAccountProvider(
          QStringLiteral("remoteSigningAccountProvider"),
          [&data, &cloud](auto &s) -> std::optional<RemoteSigningAccount> {
              // While the state is loading, or failed without a value, there is no account either.
              const auto serviceUrl = s.watch(cloud.cloudAccountStateProvider,
                                              [](const AsyncValue<CloudAccountState> &v) -> std::optional<QString> {
                                                  if (!v.value || !v.value->enabled)
                                                      return std::nullopt;
                                                  return v.value->serviceUrl;
                                              });
              if (!serviceUrl)
                  return std::nullopt;
              auto account = s.watch(cloud.cloudAccountProvider);
              RemoteSigningAccount remote;
              remote.serviceUrl = *serviceUrl;
              remote.account = account;
              // The outer optional is empty until the connection has loaded, the inner one when
              // none is saved; both must be tested before the double dereference.
              remote.environmentKind = s.watch(data.connectionProvider,
                                               [](const AsyncValue<std::optional<ConnectionConfig>> &v)
                                                   -> std::optional<EtaEnvironmentKind> {
                                                   if (!v.value || !*v.value)
                                                       return std::nullopt;
                                                   return (**v.value).environment.kind();
                                               });
              // Equality of accounts leaves this function out, since std::function objects cannot
              // be compared; the account pointer it reads from is compared instead.
              remote.credentials = [account] { return credentialsOf(account); };
              return remote;
          }),
      cloudServerClientProvider(QStringLiteral("cloudServerClientProvider"),
                                [this](auto &s) -> std::shared_ptr<CloudServerClient> {
                                    const auto url = s.watch(remoteSigningAccountProvider,
                                                             [](const std::optional<RemoteSigningAccount> &a) {
                                                                 return a ? std::optional(a->serviceUrl) : std::nullopt;
                                                             });
                                    if (!url)
                                        return nullptr;
                                    return std::make_shared<CloudServerClient>(*url);
                                }),
      knownSignerStatusProvider(QStringLiteral("knownSignerStatusProvider"), [this, &root](auto &s) {
          // The flag is fixed for the controller's lifetime, so a change in it needs a new
          // controller.
          const bool hasAccount = s.watch(remoteSigningAccountProvider,
                                          [](const std::optional<RemoteSigningAccount> &a) { return a.has_value(); });
          return std::make_shared<KnownSignerStatusController>(s.watch(root.appDatabaseProvider), hasAccount);
      })
{
}

} // namespace ravlo
