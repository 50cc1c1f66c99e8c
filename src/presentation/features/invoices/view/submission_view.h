#pragma once

#include "core/errors/eta_error_info.h"
#include "domain/entities/submission.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class ScreenCommands;

// The authority's nested error details as a list, depth first, every entry at the same indent:
// its code, its message and, in parentheses, its property path or target. Entries with neither a
// code nor a message are left out.
class EtaErrorList final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit EtaErrorList(EtaErrorInfo error, QWidget *parent = nullptr);
    // Each shown entry's text as one line: "code  message  (path)".
    QStringList lines() const;

protected:
    void refreshTheme() override;

private:
    struct Row
    {
        QLabel *arrow;
        QLabel *code;
        QLabel *message;
        QLabel *where;
    };
    std::vector<Row> m_rows;
};

// One stored submission: when it was sent, its ids, the last check and overall status, and a card
// per document with its state, UUID, the authority's reasons and links. Follows the submission
// while the authority validates it; "Check now" (F5) polls once.
class SubmissionView final : public ThemedWidget
{
    Q_OBJECT
public:
    // `pageKey`: the page whose commands it joins while shown.
    SubmissionView(AppServices &services, QString id, std::function<void()> onClose, QString pageKey,
                   QWidget *parent = nullptr);
    ~SubmissionView() override;

    const QString &submissionId() const { return m_id; }
    bool busy() const { return m_busy; }
    QToolButton *checkButton() const { return m_check; }
    QToolButton *closeButton() const { return m_close; }
    AsyncValueView *stateView() const { return m_state; }
    QWidget *body() const { return m_body; }
    QCoro::Task<> checkNow();

protected:
    void refreshTheme() override;
    void retranslate() override;
    void timerEvent(QTimerEvent *event) override;

private:
    void refresh();
    void build(const LocalSubmission &submission);
    void setBusy(bool busy);
    void go(const QString &location);

    AppServices &m_services;
    QString m_id;
    std::function<void()> m_onClose;
    bool m_busy = false;
    int m_spin = 0;
    int m_angle = 0;
    std::vector<Subscription> m_subscriptions;
    std::optional<LocalSubmission> m_shown;
    bool m_hasShown = false;

    QToolButton *m_close;
    QLabel *m_title;
    QToolButton *m_check;
    AsyncValueView *m_state;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    QWidget *m_body = nullptr;
    ScreenCommands *m_commands;
};

} // namespace ravlo
