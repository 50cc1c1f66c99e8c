#pragma once

#include "presentation/app/container/async_value.h"
#include "presentation/features/dashboard/dashboard_figures.h"
#include "presentation/features/dashboard/view/dashboard_parts.h"

#include <functional>

class QLabel;

namespace ravlo {

class StatusBadge;
class InfoBanner;

using GoTo = std::function<void(const QString &location)>;

// The palette statuses in proportion, one accessible name for the whole bar.
class StatusBar final : public ThemedWidget
{
    Q_OBJECT
public:
    StatusBar(const StatusCounts &counts, int barHeight, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StatusCounts m_counts;
};

// One status of the full form: its dot, label and count; pressing it opens the status.
class StatusTile final : public PressableRow
{
    Q_OBJECT
public:
    StatusTile(QString label, std::int64_t count, QColor colour, bool highlight, std::function<void()> action,
               QWidget *parent = nullptr);
    bool highlighted() const { return m_highlight; }
    QString countText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;

private:
    QColor m_colour;
    bool m_highlight;
    QLabel *m_label;
    QLabel *m_count;
};

// The five statuses in lines of three (compact form).
class StatusLegend final : public QWidget
{
    Q_OBJECT
public:
    StatusLegend(const StatusCounts &counts, std::function<void(DocumentStatus)> open, QWidget *parent = nullptr);
    bool invalidHighlighted() const { return m_invalidHighlight; }

private:
    bool m_invalidHighlight = false;
};

// The location of the documents screen on one status of the sent documents.
QString sentStatusLocation(DocumentStatus status);

class SentDocumentsCard final : public DashCard
{
    Q_OBJECT
public:
    SentDocumentsCard(const AsyncValue<StatusCounts> &counts, bool compact, std::function<void()> retry, GoTo go,
                      QWidget *parent = nullptr);
    bool offlineIconShown() const { return m_offline != nullptr; }
    QList<StatusTile *> tiles() const { return m_tiles; }
    StatusLegend *legend() const { return m_legend; }
    QWidget *errorView() const { return m_error; }
    // The note over counts that a failed refresh left from before.
    InfoBanner *staleNote() const { return m_stale; }
    StatusBar *bar() const { return m_bar; }
    QString shareText() const;

private:
    QWidget *m_offline = nullptr;
    QList<StatusTile *> m_tiles;
    StatusLegend *m_legend = nullptr;
    QWidget *m_error = nullptr;
    InfoBanner *m_stale = nullptr;
    StatusBar *m_bar = nullptr;
    QLabel *m_share = nullptr;
};

class ReceiptsTodayCard final : public DashCard
{
    Q_OBJECT
public:
    ReceiptsTodayCard(const ReceiptsTodayFigures &figures, const std::optional<PosProfile> &pos, GoTo go,
                      QWidget *parent = nullptr);
    QString issuedText() const;
    StatusBadge *waitingBadge() const { return m_badge; }
    QString deadlineText() const;

private:
    QLabel *m_issued = nullptr;
    StatusBadge *m_badge = nullptr;
    QLabel *m_deadline = nullptr;
};

class DraftsCard final : public DashCard
{
    Q_OBJECT
public:
    DraftsCard(const DraftsSelection &selection, bool synced, const DateTime &now, GoTo go, QWidget *parent = nullptr);
    QList<PressableRow *> rows() const { return m_rows; }

private:
    QList<PressableRow *> m_rows;
};

// What one recent submission shows.
struct SubmissionRowText
{
    QString ids;
    QString receiver;
    std::optional<Decimal> amount;

    friend bool operator==(const SubmissionRowText &, const SubmissionRowText &) = default;
};
SubmissionRowText submissionRowText(const LocalSubmission &submission, const QList<DraftSummary> &drafts);

class RecentSubmissionsCard final : public DashCard
{
    Q_OBJECT
public:
    RecentSubmissionsCard(const AsyncValue<QList<LocalSubmission>> &submissions, const QList<DraftSummary> &drafts,
                          bool compact, bool dense, const DateTime &now, GoTo go, QWidget *parent = nullptr);
    bool tableForm() const { return m_table; }
    QList<PressableRow *> rows() const { return m_rows; }
    // The first and second line of each row (the table form: the ids and the receiver).
    QList<QStringList> rowTexts() const { return m_texts; }
    QList<StatusBadge *> badges() const { return m_badges; }

private:
    bool m_table = false;
    QList<PressableRow *> m_rows;
    QList<QStringList> m_texts;
    QList<StatusBadge *> m_badges;
};

} // namespace ravlo
