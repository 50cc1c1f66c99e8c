#include "domain/transfer/text_index.h"

#include "domain/transfer/colliding_keys.h"

#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>

namespace ravlo {
namespace {

using namespace Qt::Literals::StringLiterals;

// What the index stood in for: a map of strings, marking a key borne by another entry.
qsizetype referenceAdd(QHash<QString, qsizetype> &map, const QString &key, qsizetype entry, TextIndex::Repeats repeats)
{
    const auto found = map.find(key);
    if (found == map.end()) {
        map.insert(key, entry);
        return TextIndex::absent;
    }
    const qsizetype before = *found;
    if (repeats == TextIndex::Repeats::several && *found != entry)
        *found = TextIndex::several;
    return before;
}

// Keys of every shape the catalogue gives: empty, one character, Arabic, long enough to span the
// index's text blocks, and many alike, with repeats by the same and by other entries.
QStringList keysFor(QRandomGenerator &random, int count)
{
    QStringList keys{QString(), u"a"_s, u"\u0634\u0627\u064A"_s, QString(40'000, u'x'), QString(32'768, u'y'),
                     QString(32'767, u'z')};
    for (int i = 0; i < count; ++i)
        keys.append(u"EG-100000001-"_s + QString::number(random.bounded(count / 2)));
    return keys;
}

TEST(TextIndexTest, AnswersAsAMapOfStrings)
{
    for (const TextIndex::Repeats repeats : {TextIndex::Repeats::first, TextIndex::Repeats::several}) {
        for (const qsizetype reserved : {qsizetype(0), qsizetype(5'000)}) {
            SCOPED_TRACE(int(repeats) * 10'000 + int(reserved));
            QRandomGenerator random(7);
            const QStringList keys = keysFor(random, 20'000);
            TextIndex index(repeats);
            index.reserve(reserved);
            QHash<QString, qsizetype> reference;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                // Some keys come again from the entry that bore them.
                const qsizetype entry = random.bounded(4) == 0 ? reference.value(keys[i], i) : i;
                if (entry < 0)
                    continue;
                const qsizetype expected = referenceAdd(reference, keys[i], entry, repeats);
                ASSERT_EQ(index.add(keys[i], entry), expected) << i;
            }
            EXPECT_EQ(index.size(), reference.size());
            for (auto it = reference.cbegin(); it != reference.cend(); ++it)
                ASSERT_EQ(index.find(it.key()), it.value()) << it.key().left(30).toStdString();
            for (const QString &missing : {u"EG-100000001-"_s, u"b"_s, QString(40'001, u'x'), QString(32'768, u'z')})
                EXPECT_EQ(index.find(missing), TextIndex::absent);
        }
    }
}

// Keys added a few behind answer as keys added at once, whether fewer or more than are held back.
TEST(TextIndexTest, AFillerAddsAsAddingAtOnce)
{
    for (const int count : {3, 20'000}) {
        for (const TextIndex::Repeats repeats : {TextIndex::Repeats::first, TextIndex::Repeats::several}) {
            SCOPED_TRACE(count + int(repeats));
            QRandomGenerator random(11);
            const QStringList keys = keysFor(random, count);
            TextIndex direct(repeats);
            TextIndex filled(repeats);
            TextIndex::Filler filler(filled);
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const qsizetype entry = i % 3 == 0 ? i : i / 2;
                direct.add(keys[i], entry);
                filler.add(keys[i], entry);
            }
            filler.finish();
            EXPECT_EQ(filled.size(), direct.size());
            for (const QString &key : keys)
                ASSERT_EQ(filled.find(key), direct.find(key)) << key.left(30).toStdString();
        }
    }
}

// Keys chosen to share one hash, were the index's hash unseeded, spread like ordinary product codes:
// filled one by one or through a filler, they cost about the same probes (unseeded, 10,000 times
// as many).
TEST(TextIndexTest, KeysCraftedToCollideUnseededSpreadLikeOrdinaryOnes)
{
    constexpr int count = 20'000;
    const QStringList crafted = test::keysCollidingUnderUnseededQHash(count);
    if (!std::all_of(crafted.begin(), crafted.end(), test::collidesUnderUnseededQHash))
        GTEST_SKIP() << "this Qt hashes short keys otherwise; the crafted keys no longer collide";
    QStringList ordinary;
    for (int i = 0; i < count; ++i)
        ordinary.append(u"EG-100000001-"_s + QString::number(i));

    const auto probes = [](const QStringList &keys, bool throughFiller) {
        TextIndex index;
        TextIndex::Filler filler(index);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (throughFiller)
                filler.add(keys[i], i);
            else
                index.add(keys[i], i);
        }
        filler.finish();
        EXPECT_EQ(index.size(), keys.size());
        for (qsizetype i = 0; i < keys.size(); i += 997)
            EXPECT_EQ(index.find(keys[i]), i);
        return index.probesToFindAll();
    };
    for (const bool throughFiller : {false, true}) {
        SCOPED_TRACE(throughFiller ? "through a filler" : "one by one");
        const std::size_t ordinaryProbes = probes(ordinary, throughFiller);
        EXPECT_LE(ordinaryProbes, std::size_t(2 * count));
        EXPECT_LE(probes(crafted, throughFiller), 2 * ordinaryProbes);
    }
}

TEST(TextIndexTest, AnEmptyIndexFindsNothing)
{
    const TextIndex index;
    EXPECT_EQ(index.find(u"a"), TextIndex::absent);
    EXPECT_EQ(index.find(QStringView()), TextIndex::absent);
    EXPECT_FALSE(index.contains(u""));
}

TEST(TextIndexTest, RefusesEntriesItCannotHold)
{
    TextIndex index;
    EXPECT_THROW(index.add(u"a", -1), std::length_error);
    EXPECT_THROW(index.add(u"a", qsizetype(INT32_MAX) + 1), std::length_error);
    EXPECT_EQ(index.size(), 0);
}

} // namespace
} // namespace ravlo
