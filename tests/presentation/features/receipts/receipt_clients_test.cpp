/*
 * Checks how API clients are made per device, reused, and dropped when the device's data changes.
 * One shared entry follows the stored devices; the repository looks its clients up there, and the
 * tests ask the same entry directly to compare client objects. Changes to a device reach the entry
 * through the event loop, so the tests wait briefly after a save or an issue before they look
 * again. Requests go to a fake authority that records them and can delay or refuse an answer.
 */
#include "presentation/features/receipts/receipt_providers.h"

#include "../../../data/repositories/receipt_fixture.h"
#include "core/errors/failure.h"
#include "data/local/in_memory_secure_store.h"

#include "support/failure_outcome.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using namespace ravlo::test;
using namespace std::chrono_literals;
using Endpoint = FakeReceiptApi::Endpoint;

namespace {

// The key store in memory, running a hook before the next write.
class HookedSecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner.read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        // The hook is emptied before it runs, so it fires once even if it causes another write
        // itself. Running ahead of the inner write, it sees the old values still in the store.
        if (auto hook = std::exchange(beforeWrite, {}))
            hook();
        return m_inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return m_inner.remove(std::move(key)); }
    QCoro::Task<QMap<QString, QString>> readAll() override { return m_inner.readAll(); }

    std::function<void()> beforeWrite;

private:
    InMemorySecureStore m_inner;
};

class ReceiptClientsTest : public ReceiptRepositoryTest
{
protected:
    EtaReceiptApiClient::Options clientOptions()
    {
        EtaReceiptApiClient::Options options;
        options.clock = &clock;
        // Returning the upper bound makes any random choice of the client repeatable.
        options.random = [](qint64 max) { return max; };
        return options;
    }

    // The entry, once it has read the devices it starts from.
    std::shared_ptr<ReceiptClients> &entry()
    {
        // Built on first use, so a test can still replace the credential store or add devices
        // before the entry reads them.
        if (!m_entry) {
            m_entry = std::make_shared<ReceiptClients>(pos(), environment, credentials, u"en"_s, time,
                                                       clientOptions());
            wait(200ms);
        }
        return m_entry;
    }

    std::shared_ptr<ReceiptRepositoryImpl> receipts()
    {
        ReceiptRepositoryImpl::Options options;
        options.clock = &clock;
        return ReceiptRepositoryImpl::create(database(), environment, pos(), ReceiptClients::lookup(entry()),
                                             options);
    }

    std::shared_ptr<EtaReceiptApiClient> clientOf(const QString &serial)
    {
        return runTask(entry()->clientFor(serial));
    }

    static void wait(std::chrono::milliseconds time)
    {
        // A running event loop is needed here: a blocking sleep would hold back the very
        // notifications being waited for.
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    std::shared_ptr<ReceiptClients> m_entry;
};

TEST_F(ReceiptClientsTest, AReceiptIssuedDuringASubmitLetsItFinishAndTheNextLookupGetsANewClient)
{
    const PosProfile profile = addDevice();
    auto repository = receipts();
    IssueReceiptUseCase issuing(invoiceCodeTables(), repository, clock);
    const LocalReceipt first = runTask(issuing.issue(saleReceipt(), profile, std::nullopt));
    // The answer takes 2 seconds, which leaves time to issue the second receipt while the batch is
    // under way.
    api.setReply(Endpoint::submit, FakeReceiptApi::submissionAnswer(u"sub-1"_s, {first.uuid}).after(2s));
    wait(100ms); // the chain head that issuing moved has reached the entry

    auto sending = repository->submitPending();
    EXPECT_TRUE(waitUntil([&] { return submissions().size() == 1; }));
    // The client the batch is sent with.
    std::weak_ptr<EtaReceiptApiClient> old = clientOf(u"POS-1"_s);
    // This issue moves the chain head of POS-1 again, which makes the entry drop its client.
    runTask(issuing.issue(saleReceipt(), profile, std::nullopt));
    wait(100ms);
    // The batch under way still holds the dropped client, open.
    std::shared_ptr<EtaReceiptApiClient> held = old.lock();
    EXPECT_TRUE(held && !held->isClosed());

    const ReceiptSubmitReport report = runTask(std::move(sending));
    // The test's own reference has to go first, or the client could not expire below.
    held.reset();

    EXPECT_EQ(report.accepted, 1);
    EXPECT_EQ(report.failure, nullptr);
    EXPECT_EQ(statusOf(first.uuid), LocalReceiptStatus::submitted);
    // The receipt issued meanwhile was not added to the running batch.
    EXPECT_EQ(submissions().size(), 1);
    EXPECT_TRUE(old.expired()); // dropped and closed once the batch let go of it
    EXPECT_NE(clientOf(u"POS-1"_s), nullptr);
}

TEST_F(ReceiptClientsTest, ALanguageChangeReachesTheNextRequestOfALiveClient)
{
    addDevice();
    auto repository = receipts();
    runTask(repository->recent(1));
    const std::shared_ptr<EtaReceiptApiClient> live = clientOf(u"POS-1"_s);

    entry()->setLanguage(u"ar"_s);
    runTask(repository->recent(2));

    const QList<RecordedRequest> requests = authority.requests(u"/api/v1/receipts/recent"_s);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("accept-language"), QByteArray("en"));
    EXPECT_EQ(requests[1].header("accept-language"), QByteArray("ar"));
    // The language is changed inside the client, so the same object goes on being used instead of
    // a new one.
    EXPECT_EQ(clientOf(u"POS-1"_s), live);
    EXPECT_FALSE(live->isClosed());
}

// New credentials of a device: the row is saved before the key store holds them, so a look-up in
// between makes a client from the old ones; it must not outlive the save.
TEST_F(ReceiptClientsTest, AClientMadeFromCredentialsBeingReplacedIsDropped)
{
    auto store = std::make_shared<HookedSecureStore>();
    credentials = CredentialStore(store);
    const PosProfile profile = addDevice();
    // A client from the first credentials has to exist, so that the save has something to replace.
    ASSERT_NE(clientOf(u"POS-1"_s), nullptr);

    std::shared_ptr<EtaReceiptApiClient> stale;
    store->beforeWrite = [&] {
        // Without this pause the look-up could still return the earlier client, and the case in
        // between would not be reached.
        wait(100ms); // the saved row has reached the entry
        stale = clientOf(u"POS-1"_s);
    };
    runTask(pos()->save(profile, PosCredentials{u"pos-client"_s, u"pos-secret"_s, u"pre-shared-key-2"_s}));
    ASSERT_NE(stale, nullptr);
    // The second drop follows the key store write and needs the event loop too.
    wait(100ms);
    const std::shared_ptr<EtaReceiptApiClient> now = clientOf(u"POS-1"_s);
    EXPECT_NE(now, stale);
    EXPECT_NE(now, nullptr);
}

TEST_F(ReceiptClientsTest, NoClientWithoutCompleteCredentials)
{
    PosProfile blankKey = receiptProfile();
    blankKey.serial = u"POS-1"_s;
    // A pre-shared key of spaces counts as missing, although the other two credentials are
    // complete.
    runTask(pos()->save(blankKey, PosCredentials{u"pos-client"_s, u"pos-secret"_s, u"  "_s}));
    addDevice(u"POS-2"_s, false);

    EXPECT_EQ(clientOf(u"POS-1"_s), nullptr);
    EXPECT_EQ(clientOf(u"POS-2"_s), nullptr);
    // POS-3 was never saved, so an unknown serial gives null and not a failure.
    EXPECT_EQ(clientOf(u"POS-3"_s), nullptr);
}

TEST_F(ReceiptClientsTest, TheLoginTesterSendsTheDeviceHeadersAndPassesARefusalOn)
{
    PosProfile profile = receiptProfile();
    profile.serial = u"POS-5"_s;
    profile.osVersion = u"os"_s;

    // The profile and credentials are passed in directly, so a login can be tried before the
    // device is saved.
    runTask(testPosLogin(profile, deviceCredentials(), environment, u"ar"_s, clientOptions()));
    const RecordedRequest token = authority.requests(u"/connect/token"_s).value(0);
    EXPECT_EQ(token.header("posserial"), QByteArray("POS-5"));
    EXPECT_EQ(token.header("presharedkey"), QByteArray("pre-shared-key-1"));

    // The refusal applies to the next token request and has to come out as a typed failure, not as
    // a plain network error.
    api.refuseNextToken(u"invalid_presharedkey"_s);
    const FailureOutcome refused = failureOf(testPosLogin(profile, deviceCredentials(), environment, u"ar"_s,
                                                          clientOptions()));
    EXPECT_EQ(refused.type, u"AuthFailure"_s);
    EXPECT_EQ(refused.problem, u"credentialsRejected"_s);
}

} // namespace
