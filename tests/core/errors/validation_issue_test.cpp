/*
 * Pins how ValidationIssue compares, hashes, prints and looks up its parameters, and how
 * FieldPaths builds, generalizes and classifies the dotted paths that issues carry. The issue
 * tests build values directly and compare them with literals. The path tests start with exact
 * strings for single calls, go on to tables of near misses, and end with random paths on which
 * FieldPaths::generic must agree with two regular expressions. The tests share no state, so they
 * can run in any order.
 */
#include "core/errors/field_paths.h"
#include "core/errors/validation_issue.h"
#include "core/utils/decimal.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>
#include <unordered_set>

using namespace ravlo;
using namespace Qt::Literals::StringLiterals;

TEST(ValidationIssue, EqualityAndHashIgnoreTheParameters)
{
    // a and b differ in the max parameter alone, 500 against 100. Equal values must also hash
    // equally, or an unordered container could hold both.
    const ValidationIssue a{u"lines.L1.description"_s, IssueCode::tooLong, IssueSeverity::error, {{u"max"_s, 500}}};
    const ValidationIssue b{u"lines.L1.description"_s, IssueCode::tooLong, IssueSeverity::error, {{u"max"_s, 100}}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ValidationIssue>()(a), std::hash<ValidationIssue>()(b));

    // One field is changed at a time and the copy is reset from a in between, so each inequality
    // can come only from the field just assigned.
    ValidationIssue other = a;
    other.severity = IssueSeverity::warning;
    EXPECT_NE(a, other);
    other = a;
    other.code = IssueCode::required;
    EXPECT_NE(a, other);
    other = a;
    other.path = u"lines.L2.description"_s;
    EXPECT_NE(a, other);

    // At this point other differs from a in its path alone. b is dropped as a duplicate of a,
    // which leaves a and other.
    const std::unordered_set<ValidationIssue> set{a, b, other};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ValidationIssue, DebugTextShowsSeverityPathCodeAndParameters)
{
    struct Case
    {
        ValidationIssue issue;
        QString text;
    };
    // The text is severity:path:code, followed by the parameters in braces only when there are
    // some. Parameters keep the order they were given in: min comes before max, though max sorts
    // first. Values are not escaped, so a message that ends in a brace gives two closing braces in
    // a row.
    const Case cases[] = {
        {{u"lines.L1.description"_s, IssueCode::tooLong, IssueSeverity::error, {{u"max"_s, 500}}},
         u"error:lines.L1.description:tooLong{max: 500}"_s},
        {{u"internalId"_s, IssueCode::required, IssueSeverity::error, {}}, u"error:internalId:required"_s},
        {{u"receiver.address.country"_s, IssueCode::foreignCountryExpected, IssueSeverity::warning, {}},
         u"warning:receiver.address.country:foreignCountryExpected"_s},
        {{u"lines.L1.taxes.0.rate"_s,
          IssueCode::rateOutOfRange,
          IssueSeverity::error,
          {{u"min"_s, QVariant::fromValue(Decimal::fromString("0.5"))}, {u"max"_s, qlonglong(14)}}},
         u"error:lines.L1.taxes.0.rate:rateOutOfRange{min: 0.5, max: 14}"_s},
        {{u"lines.L2.itemCode"_s, IssueCode::invalidItemCode, IssueSeverity::error, {{u"itemType"_s, u"EGS"_s}}},
         u"error:lines.L2.itemCode:invalidItemCode{itemType: EGS}"_s},
        {{u"document"_s, IssueCode::schemaViolation, IssueSeverity::error,
          {{u"message"_s, u"a, b: {c}"_s}}},
         u"error:document:schemaViolation{message: a, b: {c}}"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.issue.debugText(), c.text);
}

TEST(ValidationIssue, ParamLooksUpByKey)
{
    const ValidationIssue issue{u"x"_s, IssueCode::rateOutOfRange, IssueSeverity::error,
                                {{u"min"_s, 0}, {u"max"_s, 14}}};
    EXPECT_EQ(issue.param(u"max").toInt(), 14);
    // An absent key gives an invalid QVariant, which a caller can tell apart from a stored value
    // such as 0.
    EXPECT_FALSE(issue.param(u"threshold").isValid());
}

TEST(ValidationIssue, EnumerationsHaveNamesInDeclarationOrder)
{
    // toString puts the type name in front, while valueName, used below, gives the bare
    // enumerator.
    EXPECT_EQ(toString(IssueCode::required), u"IssueCode.required"_s);
    EXPECT_EQ(toString(IssueSeverity::warning), u"IssueSeverity.warning"_s);
    // The user-interface wording is chosen by position, so spot-check positions across the list.
    const std::pair<int, QString> positions[] = {
        {0, u"required"_s},           {11, u"rateOutOfRange"_s},     {18, u"receiverIdRequired"_s},
        {25, u"versionNotSupported"_s}, {29, u"schemaViolation"_s},  {32, u"invalidReceiptReference"_s},
        {36, u"invalidSyndicateLicense"_s}, {39, u"duplicateInternalId"_s},
    };
    // The cast turns a position into an enumerator. A code inserted in the middle of the
    // enumeration shifts the later ones, so the next checked position fails and its index is
    // printed.
    for (const auto &[index, name] : positions)
        EXPECT_EQ(valueName(static_cast<IssueCode>(index)), name) << index;
}

TEST(FieldPaths, BuildsLineAndTaxPaths)
{
    EXPECT_EQ(FieldPaths::line(u"L1"), u"lines.L1"_s);
    EXPECT_EQ(FieldPaths::line(u"L1", u"quantity"), u"lines.L1.quantity"_s);
    // The tax position is written as given, so the first tax is 0. The line id goes in unchanged,
    // dashes included.
    EXPECT_EQ(FieldPaths::tax(u"L1", 0, u"rate"), u"lines.L1.taxes.0.rate"_s);
    EXPECT_EQ(FieldPaths::tax(u"a-b", 12, u"subType"), u"lines.a-b.taxes.12.subType"_s);
}

TEST(FieldPaths, GenericFormReplacesLineIdAndTaxPosition)
{
    const std::pair<QString, QString> cases[] = {
        {u"lines.L1.taxes.0.rate"_s, u"lines.*.taxes.*.rate"_s},
        {u"lines.L1"_s, u"lines.*"_s},
        {u"lines.L1.quantity"_s, u"lines.*.quantity"_s},
        {u"lines.3f2a-uuid.taxes.17.amount"_s, u"lines.*.taxes.*.amount"_s},
        {u"receiver.address.street"_s, u"receiver.address.street"_s},
        {u"internalId"_s, u"internalId"_s},
        {u""_s, u""_s},
        // "lines." needs a non-empty id right after it.
        {u"lines."_s, u"lines."_s},
        {u"lines..x"_s, u"lines..x"_s},
        {u"xlines.L1"_s, u"xlines.L1"_s},
        // Only the first tax position is replaced, and only digits count as a position.
        {u"lines.L1.taxes.x.taxes.2.rate"_s, u"lines.*.taxes.x.taxes.*.rate"_s},
        {u"lines.L1.taxes.1.taxes.2"_s, u"lines.*.taxes.*.taxes.2"_s},
        {u"lines.L1.taxes.12ab"_s, u"lines.*.taxes.*ab"_s},
        {u"lines.L1.taxes."_s, u"lines.*.taxes."_s},
        // The line id is replaced first, so a line called "taxes" does not leave a tax position.
        {u"lines.taxes.5"_s, u"lines.*.5"_s},
        {u"other.taxes.3.rate"_s, u"other.taxes.*.rate"_s},
    };
    // The path is streamed as std::string because QString has no output operator for standard
    // streams.
    for (const auto &[path, generic] : cases)
        EXPECT_EQ(FieldPaths::generic(path), generic) << path.toStdString();
}

TEST(FieldPaths, IsUnderLineMatchesTheLiteralLineId)
{
    struct Case
    {
        QString path;
        bool under;
    };
    // The id must end where the path ends or at a dot. lines.L10 begins with lines.L1 but names
    // another line, and receiver.lines.L1 fails because the match has to start at the beginning.
    const Case cases[] = {
        {u"lines.L1"_s, true},
        {u"lines.L1.quantity"_s, true},
        {u"lines.L1.taxes.0.rate"_s, true},
        {u"lines.L10.quantity"_s, false},
        {u"lines.L10"_s, false},
        {u"lines.L"_s, false},
        {u"receiver.lines.L1"_s, false},
        {u"lines"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldPaths::isUnderLine(c.path, u"L1"), c.under) << c.path.toStdString();
}

TEST(FieldPaths, GenericFormAgreesWithThePatternDefinition)
{
    // The reference: the first match of ^lines\.[^.]+ becomes "lines.*", then the first match of
    // \.taxes\.[0-9]+ becomes ".taxes.*". Paths are built from pieces that provoke near misses.
    const QRegularExpression linePattern(u"^lines\\.[^.]+"_s);
    // This pattern has no anchor, so a tax position is found under other parents too, as in
    // other.taxes.3.rate.
    const QRegularExpression taxPattern(u"\\.taxes\\.[0-9]+"_s);
    // The path is taken by value, so the replacements leave the caller's string alone. The line
    // step must run first: lines.taxes.5 becomes lines.*.5, and the tax pattern then finds
    // nothing.
    const auto reference = [&](QString path) {
        if (const auto m = linePattern.match(path); m.hasMatch())
            path.replace(m.capturedStart(), m.capturedLength(), u"lines.*"_s);
        // This match runs on the path as the first step left it, so its offsets fit the string
        // being edited.
        if (const auto m = taxPattern.match(path); m.hasMatch())
            path.replace(m.capturedStart(), m.capturedLength(), u".taxes.*"_s);
        return path;
    };
    // The last piece is an Arabic-Indic digit three, which must not count as a tax position
    // because the pattern takes 0 to 9 only.
    const QString pieces[] = {u"lines"_s, u"."_s, u"taxes"_s, u"0"_s, u"12"_s, u"L1"_s, u"x"_s, u"٣"_s};
    // The fixed seed gives the same paths on each run, so a failure can be reproduced.
    std::mt19937 random(20240131);
    for (int i = 0; i < 20000; ++i) {
        QString path;
        // A path has 0 to 7 pieces. Zero covers the empty path, and seven is just enough for
        // lines.L1.taxes.0.
        const int count = static_cast<int>(random() % 8);
        for (int j = 0; j < count; ++j)
            path += pieces[random() % std::size(pieces)];
        // ASSERT ends the test at the first mismatch instead of reporting up to 20000 of them.
        ASSERT_EQ(FieldPaths::generic(path), reference(path)) << path.toStdString();
    }
}
