#include "core/utils/secret_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::wipeSecret;

// Copies share one buffer: wiping one copy must never overwrite what another still uses.
TEST(WipeSecret, EmptiesItsCopyAndLeavesAnotherCopyIntact)
{
    QByteArray bytes = QByteArray("s3cr3t-utf8");
    QByteArray bytesCopy = bytes;
    wipeSecret(bytesCopy);
    EXPECT_TRUE(bytesCopy.isEmpty());
    EXPECT_EQ(bytes, "s3cr3t-utf8");

    std::optional<QString> entry = QString::number(24681357);
    const QString shared = *entry;
    wipeSecret(entry);
    EXPECT_FALSE(entry.has_value());
    EXPECT_EQ(shared, u"24681357"_s);

    QString alone = QString::number(97531);
    wipeSecret(alone);
    EXPECT_TRUE(alone.isNull());
}
