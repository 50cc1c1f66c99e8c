#include "core/utils/base64_text.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::Literals::StringLiterals;
using ravlo::base64Text;

TEST(Base64Text, WritesWhatQtsEncoderWritesForEveryLengthAndOctet)
{
    EXPECT_EQ(base64Text({}), QString());
    EXPECT_EQ(base64Text("f"), u"Zg=="_s);
    EXPECT_EQ(base64Text("fo"), u"Zm8="_s);
    EXPECT_EQ(base64Text("foo"), u"Zm9v"_s);
    EXPECT_EQ(base64Text("\xfb\xff"), u"+/8="_s);

    std::mt19937 random(7);
    for (int length = 0; length < 300; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random() & 0xff);
        ASSERT_EQ(base64Text(bytes), QString::fromLatin1(bytes.toBase64())) << length;
    }
}
