/*
 * Covers the stored form of a draft's status and the equality of whole draft records. Statuses are
 * saved by value name and read back exactly, with draft as the fallback for anything else.
 * Equality is tested by changing one field at a time on a copy of a filled record.
 */
#include "domain/entities/draft_record.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;

TEST(DraftStatus, StoredNamesReadBackAndAnythingElseReadsAsDraft)
{
    // Going through the enum's own list means a new status is checked without touching this test.
    for (const DraftStatus status : enumValues<DraftStatus>())
        EXPECT_EQ(parseDraftStatus(valueName(status)), status) << valueName(status).toStdString();

    // Names are exact: other case, white space, a newer version's name or nothing all read as draft.
    for (const QString &stored : {u"Submitted"_s, u" rejected"_s, u"sent"_s, u"DraftStatus.unknown"_s, QString()})
        EXPECT_EQ(parseDraftStatus(stored), DraftStatus::draft) << stored.toStdString();
}

TEST(DraftStatus, TextFormIsTypeNameAndValueName)
{
    EXPECT_EQ(toString(DraftStatus::draft), u"DraftStatus.draft"_s);
    EXPECT_EQ(toString(DraftStatus::unknown), u"DraftStatus.unknown"_s);
    EXPECT_EQ(valueName(DraftStatus::submitting), u"submitting"_s);
}

TEST(DraftRecord, EqualOnlyWhenEveryFieldIsEqual)
{
    DraftRecord base;
    base.draft.id = u"d-1"_s;
    base.status = DraftStatus::submitted;
    base.updatedAt = DateTime::utc(2024, 1, 31, 9, 5);
    base.totalAmount = u"114.00000"_s;
    base.submissionId = u"SUB1"_s;
    base.uuid = u"UUID1"_s;

    EXPECT_EQ(base, DraftRecord(base));

    // Each entry alters a single field, so a field left out of the comparison shows up under its
    // own name. One microsecond is enough to make two update times differ.
    const std::pair<const char *, std::function<void(DraftRecord &)>> changes[] = {
        {"draft", [](DraftRecord &r) { r.draft.internalId = u"INV-2"_s; }},
        {"status", [](DraftRecord &r) { r.status = DraftStatus::rejected; }},
        {"updatedAt", [](DraftRecord &r) { r.updatedAt = r.updatedAt.addMicros(1); }},
        // The total is the stored text: an equal amount written differently is another record.
        {"totalAmount", [](DraftRecord &r) { r.totalAmount = u"114"_s; }},
        {"totalAmount absent", [](DraftRecord &r) { r.totalAmount.reset(); }},
        {"submissionId", [](DraftRecord &r) { r.submissionId.reset(); }},
        {"uuid", [](DraftRecord &r) { r.uuid = u"UUID2"_s; }},
    };
    for (const auto &[name, change] : changes) {
        // A fresh copy per change keeps earlier changes from adding up and hiding a field that is
        // not compared.
        DraftRecord other = base;
        change(other);
        EXPECT_NE(base, other) << name;
    }
}
