#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace ravlo {

// Reserves drafts against other devices before they are sent. Completes at once when cloud sync
// is not running; raises DraftBusyFailure with the ids of the drafts that changed or are being
// sent elsewhere.
class DraftClaims
{
public:
    virtual ~DraftClaims() = default;

    virtual QCoro::Task<> claim(QString environmentKey, QStringList draftIds) = 0;
};

// The claims while this device syncs with no other: every reservation succeeds at once.
class NoDraftClaims final : public DraftClaims
{
public:
    QCoro::Task<> claim(QString, QStringList) override;
};

} // namespace ravlo
