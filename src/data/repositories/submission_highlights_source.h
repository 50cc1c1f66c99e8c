#pragma once

#include "domain/entities/submission_highlights.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ravlo {

class SqlRow;
class SqlSession;

// The order of a submissions list: newest submitted_at text first, equal texts by rowid, as the
// repository's list statement sorts.
struct SubmissionListKey
{
    QByteArray submittedAt;
    std::int64_t rowId = 0;

    bool operator<(const SubmissionListKey &o) const
    {
        const int order = submittedAt.compare(o.submittedAt);
        return order != 0 ? order > 0 : rowId < o.rowId;
    }
};

// What one highlights watch read last. A run after this connection's own writes reads only the rows
// they changed, and the newest rows again only when one leaves them; any other run reads the
// newest rows and the rows whose documents name a refusal, never decoding the others. Touched only
// by that watch's runs, which the database worker makes one after the other.
class SubmissionHighlightsSource
{
public:
    SubmissionHighlightsSource(QString environmentKey, int newest);

    SubmissionHighlights refresh(SqlSession &session);

    // The statement whose tables the watch follows.
    static const QString &followed();

private:
    using Key = SubmissionListKey;
    struct Row
    {
        Key key;
        LocalSubmission submission;
    };

    void readAll(SqlSession &session);
    void readNewest(SqlSession &session);
    // Reads one changed row and keeps the newest rows while `newestKnown`; false once they must be
    // read again (a shown row left them and the next one is not known).
    bool follow(SqlSession &session, std::int64_t rowId, bool newestKnown);
    static Key keyOf(const SqlRow &row);

    QString m_environmentKey;
    QByteArray m_env;
    int m_newest;
    std::vector<Row> m_newestRows;
    std::map<Key, LocalSubmission> m_refused;
    std::unordered_map<std::int64_t, Key> m_refusedKeys;
    bool m_complete = false;
    std::optional<std::int64_t> m_dataVersion;
};

} // namespace ravlo
