/*
 * Checks that the buffer keeps the newest lines up to its capacity and hands out independent
 * snapshots.
 */
#include "core/logging/log_buffer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::LogBuffer;

TEST(LogBuffer, The501stLineDropsTheOldest)
{
    LogBuffer buffer;
    ASSERT_EQ(buffer.capacity(), 500);
    for (int i = 1; i <= 501; ++i)
        buffer.add(u"line "_s + QString::number(i));

    const QStringList lines = buffer.lines();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.first(), u"line 2"_s);
    EXPECT_EQ(lines.last(), u"line 501"_s);
}

TEST(LogBuffer, LinesIsACopyThatLaterAdditionsDoNotChange)
{
    LogBuffer buffer(2);
    buffer.add(u"a"_s);
    buffer.add(u"b"_s);
    const QStringList before = buffer.lines();
    buffer.add(u"c"_s);

    EXPECT_EQ(before, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(buffer.lines(), (QStringList{u"b"_s, u"c"_s}));
}
