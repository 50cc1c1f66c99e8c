/*
 * Pins down how an error body in JSON becomes an EtaErrorInfo, and how that value is flattened,
 * printed and written back. Reading cases mostly go through read(), which parses a literal and
 * hands the tree to fromJson; an empty optional means that nothing usable was found. Expected
 * trees are built with nested withCode() calls and compared as whole values. The tests share no
 * state, so they can run in any order.
 */
#include "core/errors/eta_error_info.h"

#include <gtest/gtest.h>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Malformed text makes Json::parse throw, so a typo in a literal shows up as an exception and not
// as an empty result.
std::optional<EtaErrorInfo> read(const char *text)
{
    return EtaErrorInfo::fromJson(Json::parse(text));
}

EtaErrorInfo withCode(const QString &code, QList<EtaErrorInfo> details = {})
{
    EtaErrorInfo info;
    info.code = code;
    info.details = std::move(details);
    return info;
}

} // namespace

TEST(EtaErrorInfo, ReadsTextFieldsThroughAliasesAndAnyLetterCase)
{
    struct Case
    {
        const char *json;
        // An empty optional demands that the field is absent, which differs from present but
        // empty: the blank target "\t\n" below must give no target at all.
        std::optional<QString> code;
        std::optional<QString> message;
        std::optional<QString> target;
        std::optional<QString> propertyPath;
    };
    const Case cases[] = {
        {R"({"code":"E1","message":"Bad","target":"issuer","propertyPath":"document.issuer"})", u"E1"_s, u"Bad"_s,
         u"issuer"_s, u"document.issuer"_s},
        // A blank "code" is passed over and "errorCode" is tried next.
        {R"({"code":"  ","errorCode":"E2"})", u"E2"_s, {}, {}, {}},
        {R"({"ERRORCODE":"E3","Message":"Hello"})", u"E3"_s, u"Hello"_s, {}, {}},
        {R"({"error":"invalid_client"})", {}, u"invalid_client"_s, {}, {}},
        // The alias order decides, not the order of the entries.
        {R"({"error":"second","message":"first"})", {}, u"first"_s, {}, {}},
        // Within one alias, the first usable entry in document order wins.
        {R"({"CODE":null,"Code":{"x":1},"code":" E4 ","cOdE":"E5"})", u"E4"_s, {}, {}, {}},
        {R"({"code":400,"message":true,"propertyName":12.5})", u"400"_s, u"true"_s, u"12.5"_s, {}},
        {R"({"code":["E6"],"errorCode":"E7","target":"\t\n"})", u"E7"_s, {}, {}, {}},
        {R"({"propertypath":"a.b"})", {}, {}, {}, u"a.b"_s},
    };
    for (const auto &c : cases) {
        const auto info = read(c.json);
        // The assertion leaves the test here on an empty result, because the checks below
        // dereference it.
        ASSERT_TRUE(info) << c.json;
        EXPECT_EQ(info->code, c.code) << c.json;
        EXPECT_EQ(info->message, c.message) << c.json;
        EXPECT_EQ(info->target, c.target) << c.json;
        EXPECT_EQ(info->propertyPath, c.propertyPath) << c.json;
    }
}

TEST(EtaErrorInfo, GivesNothingWithoutAnyField)
{
    const char *cases[] = {
        R"([{"code":"E1"}])",
        R"("E1")",
        "null",
        "42",
        "{}",
        R"({"foo":"bar","Status":400})",
        R"({"code":"","message":"   ","target":null})",
        R"({"details":[]})",
        R"({"details":[{"foo":1}, 3, "x"]})",
    };
    for (const char *json : cases)
        EXPECT_FALSE(read(json)) << json;
}

TEST(EtaErrorInfo, ReadsNestedDetails)
{
    // Elements that give nothing are dropped; the order is kept.
    auto info = read(R"({"code":"Root","details":[{"code":"A"}, 7, {"nothing":1}, null, {"errorCode":"B"}]})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->details, (QList<EtaErrorInfo>{withCode(u"A"_s), withCode(u"B"_s)}));

    // A single object under "details" is passed over; "innerError" is the second alias.
    info = read(R"({"code":"Root","details":{"code":"X"},"InnerError":[{"code":"C"}]})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->details, QList<EtaErrorInfo>{withCode(u"C"_s)});

    // Details alone make an error.
    info = read(R"({"details":[{"message":"inner"}]})");
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->code);
    // The size is asserted before indexing, since QList does not allow access past its end.
    ASSERT_EQ(info->details.size(), 1);
    EXPECT_EQ(info->details[0].message, u"inner"_s);
}

TEST(EtaErrorInfo, HostileNestingIsCutAtTheDepthLimit)
{
    // Far deeper than the limit: reading stops there instead of recursing on.
    std::string text;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
        text += R"({"code":"E","details":[)";
    text += "{}";
    for (int i = 0; i < depth; ++i)
        text += "]}";
    const auto info = EtaErrorInfo::fromJson(Json::parse(text));
    ASSERT_TRUE(info);
    // Each level holds one detail, so the flattened size counts the levels kept. The root is level
    // 0, hence the extra one: a limit of 3 would leave levels 0 to 3, four entries.
    EXPECT_EQ(info->flattened().size(), EtaErrorInfo::kMaxDepth + 1);
}

TEST(EtaErrorInfo, FlattenedIsDepthFirstInListOrder)
{
    const EtaErrorInfo root = withCode(u"root"_s, {withCode(u"a"_s, {withCode(u"a1"_s)}), withCode(u"b"_s)});
    const auto flat = root.flattened();
    QStringList codes;
    for (const auto &e : flat)
        codes.append(e.code.value_or(QString()));
    // A breadth-first walk would give root, a, b, a1 instead.
    EXPECT_EQ(codes, (QStringList{u"root"_s, u"a"_s, u"a1"_s, u"b"_s}));
    EXPECT_EQ(flat[0], root);
    // Flattened entries keep their own details, so a1 is both an entry of the list and a child of
    // a. Code that also descends into each entry's details would meet it twice.
    EXPECT_EQ(flat[1].details.size(), 1);
    EXPECT_EQ(withCode(u"x"_s).flattened(), QList<EtaErrorInfo>{withCode(u"x"_s)});
}

TEST(EtaErrorInfo, ToStringJoinsThePresentParts)
{
    EtaErrorInfo info;
    EXPECT_EQ(info.toString(), QString());
    info.message = u"Value is invalid"_s;
    info.target = u"receiver.id"_s;
    info.propertyPath = u"document.receiver.id"_s;
    // The property path is set but stays out of the text, and with no code there is no leading
    // space.
    EXPECT_EQ(info.toString(), u"Value is invalid (target: receiver.id)"_s);
    info.code = u"BadArgument"_s;
    EXPECT_EQ(info.toString(), u"BadArgument Value is invalid (target: receiver.id)"_s);
    // Details are left out as well; flattened() is the way to reach them.
    EXPECT_EQ(withCode(u"E"_s, {withCode(u"child"_s)}).toString(), u"E"_s);
}

TEST(EtaErrorInfo, ToJsonWritesPresentKeysInOrderAndReadsBack)
{
    EtaErrorInfo leaf;
    leaf.message = u"رسالة"_s;
    EXPECT_EQ(leaf.toJson().dump(), R"({"message":"رسالة"})");

    EtaErrorInfo root;
    // The fields are set in the reverse of the expected key order, so the order in the output must
    // come from toJson().
    root.propertyPath = u"p"_s;
    root.target = u"t"_s;
    root.message = u"m"_s;
    root.code = u"c"_s;
    root.details = {leaf, withCode(u"d"_s)};
    EXPECT_EQ(root.toJson().dump(),
              R"({"code":"c","message":"m","target":"t","propertyPath":"p","details":[{"message":"رسالة"},{"code":"d"}]})");
    EXPECT_EQ(EtaErrorInfo::fromJson(root.toJson()), root);
}
