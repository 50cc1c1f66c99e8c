// After the test program the log ring holds no client secret, token, PIN or cloud credential: every test of this
// program logs into one ring (as the application does), and the ring is checked at the end.
#include "core/logging/log_buffer.h"
#include "core/logging/logging_setup.h"

#include "support/test_secrets.h"

#include <gtest/gtest.h>

#include <memory>

namespace ravlo {
namespace {

// Large enough to keep every line of the program, so nothing leaves the ring before the check.
std::shared_ptr<LogBuffer> programRing()
{
    static const auto ring = std::make_shared<LogBuffer>(1'000'000);
    return ring;
}

// Each test starts logging into the program's ring again, as a test may have put its own in place.
class RingPerTest final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { configureLogging(programRing(), {}); }
};

class SecretsLeftInTheRing final : public ::testing::Environment
{
public:
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new RingPerTest); }

    void TearDown() override
    {
        const char *secrets[] = {test::secrets::clientSecret, test::secrets::posClientSecret,
                                 test::secrets::accessTokenPrefix, test::secrets::tokenPin, test::secrets::cloudCredential,
                                 test::secrets::backupPassword};
        const QStringList lines = programRing()->lines();
        for (const char *secret : secrets) {
            const QStringList leaked = lines.filter(QString::fromLatin1(secret));
            EXPECT_TRUE(leaked.isEmpty()) << "the log ring holds \"" << secret << "\": " << leaked.join(u'\n').toStdString();
        }
    }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new SecretsLeftInTheRing);

} // namespace
} // namespace ravlo
