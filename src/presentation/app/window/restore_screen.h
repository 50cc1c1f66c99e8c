#pragma once

#include "presentation/app/host/app_host.h"
#include "presentation/app/window/gate_message.h"

#include <functional>

namespace ravlo {

// What the restore screen shows for a record.
struct RestoreMessage
{
    enum class State { restoring, reopenFailed, notRestored, restored };
    State state;
    IconSubject icon;
    bool isError;
    bool busy;
    QString title;
    QString text;
    std::optional<QString> button; // none while restoring
};

RestoreMessage restoreMessage(const RestoreRecord &record, const AppLocalizations &l10n);

// The only page while a restore runs or no session exists: the record's state, Retry after a
// failed reopen, and the way back into the application.
class RestoreScreen final : public ThemedWidget
{
    Q_OBJECT
public:
    // `retry` opens the data again (not the restore); `start` leaves for a new generation and is
    // offered only while `hasSession` answers true.
    RestoreScreen(std::function<const std::optional<RestoreRecord> &()> record, std::function<void()> retry,
                  std::function<void()> start, std::function<bool()> hasSession, QWidget *parent = nullptr);
    // Builds the page again from the record.
    void refresh();
    GateMessage *page() const { return m_page; }

protected:
    void retranslate() override { refresh(); }

private:
    std::function<const std::optional<RestoreRecord> &()> m_record;
    std::function<void()> m_retry, m_start;
    std::function<bool()> m_hasSession;
    GateMessage *m_page = nullptr;
};

} // namespace ravlo
