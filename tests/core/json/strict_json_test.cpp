/*
 * Checks the strict readers on one shared sample object. Readers with a default or an optional
 * result accept a missing or null key, and a value of the wrong type throws JsonFormatError with
 * the name of the field. The sample holds both the good values and the bad ones.
 */
#include "core/json/strict_json.h"

#include <gtest/gtest.h>

using namespace ravlo;

namespace {

OrderedJson sample()
{
    return OrderedJson::parse(R"({"name":"شركة","n":7.9,"flag":true,"rate":"14.50","nil":null,
                                  "tags":["a","b"],"bad":5})");
}

// Returns the field named by the exception, or a marker that matches no key if nothing was thrown.
template<typename F>
QString errorField(F f)
{
    try {
        f();
    } catch (const JsonFormatError &e) {
        return e.field();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(StrictJson, ReadsPresentValuesAndDefaultsForMissingOrNull)
{
    const auto o = sample();
    EXPECT_EQ(strict::requireString(o, "name"), QStringLiteral("شركة"));
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(strict::integerOr(o, "n", 0), 7);
    EXPECT_TRUE(strict::boolOr(o, "flag", false));
    EXPECT_EQ(strict::requireDecimal(o, "rate"), Decimal::fromString("14.5"));
    EXPECT_EQ(strict::stringOr(o, "nil", QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(strict::optionalDecimal(o, "missing").has_value());
    EXPECT_EQ(strict::stringList(o, "tags"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(StrictJson, RefusesWrongTypesAndMissingRequiredKeysNamingTheField)
{
    const auto o = sample();
    EXPECT_EQ(errorField([&] { strict::requireString(o, "bad"); }), QStringLiteral("bad"));
    EXPECT_EQ(errorField([&] { strict::requireString(o, "nil"); }), QStringLiteral("nil"));
    EXPECT_EQ(errorField([&] { strict::optionalBool(o, "name"); }), QStringLiteral("name"));
    // Decimals are read from strings, so even the JSON number 7.9 is refused.
    EXPECT_EQ(errorField([&] { strict::optionalDecimal(o, "n"); }), QStringLiteral("n"));
    EXPECT_EQ(errorField([&] { strict::optionalDecimal(o, "name"); }), QStringLiteral("name"));
    EXPECT_EQ(errorField([&] { strict::stringList(o, "name"); }), QStringLiteral("name"));
}
