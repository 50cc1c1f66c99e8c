// The cases of the JSON Schema Test Suite (Debian package json-schema-test-suite) for the keywords
// that CompiledSchema supports, draft 4 and draft 7.
#include "core/json/json_schema.h"
#include "core/json/raw_json_parser.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

namespace {

// Folder where the Debian package installs the suite. The test reads one subfolder per draft, with
// one JSON file per keyword.
const QString kSuiteDir = u"/usr/share/json-schema-test-suite/tests"_s;

// File names without ".json", tried under both drafts. A name that a draft does not have is passed
// over without a failure, so check the spelling of a new entry.
const char *const kFiles[] = {"type", "enum", "properties", "required", "additionalProperties", "items",
                              "minLength", "maxLength", "pattern", "minimum", "maximum", "exclusiveMinimum",
                              "exclusiveMaximum", "allOf", "anyOf", "oneOf", "ref", "definitions"};

// Case groups left out, each with its reason. Every entry must still exist in the suite.
struct Skipped
{
    // An entry applies when draft equals the folder name, file equals the name in kFiles and group
    // equals the "description" of the group, character for character.
    const char *draft;
    const char *file;
    const char *group;
    const char *reason;
};
// Matching includes the draft, so a group left out of both drafts needs two entries.
const Skipped kSkipped[] = {
    {"draft4", "properties", "properties, patternProperties, additionalProperties interaction", "patternProperties"},
    {"draft7", "properties", "properties, patternProperties, additionalProperties interaction", "patternProperties"},
    {"draft4", "additionalProperties", "additionalProperties being false does not allow other properties", "patternProperties"},
    {"draft7", "additionalProperties", "additionalProperties being false does not allow other properties", "patternProperties"},
    {"draft4", "additionalProperties", "non-ASCII pattern with additionalProperties", "patternProperties"},
    {"draft7", "additionalProperties", "non-ASCII pattern with additionalProperties", "patternProperties"},
    {"draft4", "ref", "remote ref, containing refs itself", "remote reference"},
    {"draft7", "ref", "remote ref, containing refs itself", "remote reference"},
    {"draft4", "ref", "Recursive references between schemas", "base URI changes through id"},
    {"draft7", "ref", "Recursive references between schemas", "base URI changes through $id"},
    {"draft4", "definitions", "valid definition", "remote reference to the meta-schema"},
    {"draft7", "definitions", "valid definition", "remote reference to the meta-schema"},
    {"draft4", "definitions", "invalid definition", "remote reference to the meta-schema"},
    {"draft7", "definitions", "invalid definition", "remote reference to the meta-schema"},
};

// A file that cannot be opened gives a default JsonValue, not an error.
JsonValue readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return RawJsonParser::parse(QString::fromUtf8(file.readAll()));
}

// The key must be present, because the result of find is dereferenced unchecked. A value that is
// not a string makes std::get throw. The reference points into the object and must not outlive it.
const QString &text(const JsonObject &object, QStringView key)
{
    return std::get<QString>(object.find(key)->storage());
}

} // namespace

// Walks draft, file, group and case. A group's schema is compiled once and then applied to the
// data of its cases, whose "valid" flag is the expected result.
TEST(JsonSchemaSuite, PassesTheSuiteCasesOfTheSupportedKeywords)
{
    ASSERT_TRUE(QDir(kSuiteDir).exists()) << "install the json-schema-test-suite package (scripts/install-deps)";
    // Keys such as "draft4/ref/remote ref, containing refs itself" for the skips that matched. The
    // loop at the end looks up the entries of kSkipped here and so finds stale ones.
    std::set<std::string> skippedSeen;
    int cases = 0;
    for (const char *draft : {"draft4", "draft7"}) {
        for (const char *file : kFiles) {
            const QString path = kSuiteDir + u'/' + QString::fromLatin1(draft) + u'/' + QString::fromLatin1(file) + u".json";
            if (!QFile::exists(path))
                continue; // exclusiveMinimum and exclusiveMaximum have files of their own from draft 6 on
            const JsonValue groups = readJson(path);
            for (const JsonValue &groupValue : std::get<JsonArray>(groups.storage())) {
                const auto &group = std::get<JsonObject>(groupValue.storage());
                const QString description = text(group, u"description");
                const Skipped *skip = nullptr;
                for (const Skipped &s : kSkipped) {
                    if (qstrcmp(s.draft, draft) == 0 && qstrcmp(s.file, file) == 0 && description == QLatin1StringView(s.group))
                        skip = &s;
                }
                if (skip) {
                    skippedSeen.insert(std::string(draft) + '/' + file + '/' + skip->group);
                    continue;
                }
                // Lives until the end of this group's iteration, so failures in the cases below
                // also name draft, file and group.
                SCOPED_TRACE(std::string(draft) + '/' + file + ": " + description.toStdString());
                CompiledSchema schema;
                try {
                    schema = CompiledSchema::compile(*group.find(u"schema"));
                } catch (const JsonSchemaCompileError &e) {
                    ADD_FAILURE() << "schema refused: " << e.what();
                    // The failure is not fatal: the test goes on with the next group, so one
                    // refused schema does not hide the results of the others.
                    continue;
                }
                for (const JsonValue &caseValue : std::get<JsonArray>(group.find(u"tests")->storage())) {
                    const auto &testCase = std::get<JsonObject>(caseValue.storage());
                    const bool expected = std::get<bool>(testCase.find(u"valid")->storage());
                    const JsonValue &data = *testCase.find(u"data");
                    const auto errors = schema.validate(data);
                    // Both entry points must give the suite's verdict, so validate and isValid
                    // cannot drift apart unnoticed.
                    EXPECT_EQ(errors.empty(), expected) << text(testCase, u"description").toStdString();
                    EXPECT_EQ(schema.isValid(data), expected) << text(testCase, u"description").toStdString();
                    ++cases;
                }
            }
        }
    }
    // Missing files are skipped without a word, so this lower bound keeps the test from passing
    // when hardly any case has run.
    EXPECT_GT(cases, 300);
    for (const Skipped &s : kSkipped)
        EXPECT_TRUE(skippedSeen.count(std::string(s.draft) + '/' + s.file + '/' + s.group)) << "no longer in the suite: " << s.group;
}
