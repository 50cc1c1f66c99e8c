#pragma once

#include "domain/entities/item_codes.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;

namespace ravlo {

class AppServices;
class InfoBanner;
class SyncedTextField;

// The texts of one request for a new EGS item code, as typed, and what it is sent as.
class RequestCodeForm final : public ThemedWidget
{
    Q_OBJECT
public:
    // `code` is the part after "EG-<RIN>-"; a copied request's values come first.
    RequestCodeForm(AppServices &services, QString code, std::optional<EgsCodeRequest> copyOf, QString name,
                    QString nameAr, QWidget *parent = nullptr);

    // The part of an item code after "EG-<digits>-", or the whole code when it has no such form.
    static QString internalCode(const QString &itemCode);
    // The connection's on-behalf RIN, else the issuer profile's; empty without either.
    QString rin() const { return m_rin; }
    bool valid() const;
    bool busy() const { return m_busy; }
    // The request as it is sent, at the given time.
    NewEgsCodeRequest request(const QString &rin, const DateTime &now) const;
    bool makeDefault() const;

    SyncedTextField *field(int index) const { return m_fields.at(index); }
    QCheckBox *defaultBox() const { return m_default; }
    QLabel *copyLine() const { return m_copy; }
    bool failureShown() const;
    QString failureText() const;

    // The send button's press: shows the errors; when valid, sends and answers the request, or
    // keeps the failure in the banner.
    QCoro::Task<std::optional<NewEgsCodeRequest>> submit();
    // Storing the default brick after an accepted request failed: shown once the dialog closed.
    std::exception_ptr settingsFailure() const { return m_settingsFailure; }

Q_SIGNALS:
    // Busy, RIN or validity changed: the send button follows.
    void stateChanged();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void sync();
    void setFailure(std::exception_ptr failure);

    AppServices &m_services;
    QString m_code, m_parent, m_name, m_nameAr, m_description, m_descriptionAr, m_reason;
    std::optional<EgsCodeRequest> m_copyOf;
    QString m_rin;
    QString m_defaultParent;
    bool m_showErrors = false;
    bool m_busy = false;
    std::exception_ptr m_failure;
    std::exception_ptr m_settingsFailure;
    QLabel *m_copy = nullptr;
    QList<SyncedTextField *> m_fields;
    QCheckBox *m_default = nullptr;
    InfoBanner *m_banner = nullptr;
    QWidget *m_bannerHost = nullptr;
    std::vector<Subscription> m_subscriptions;
};

// The request dialog: the request the authority accepted, or none when closed without one. After a
// success it says "Code request submitted to ETA"; a failure to store the default brick then follows
// as its own message, the request being sent already.
QCoro::Task<std::optional<NewEgsCodeRequest>> showRequestCodeDialog(QPointer<QWidget> view, AppServices &services,
                                                                    QString code = {},
                                                                    std::optional<EgsCodeRequest> copyOf = std::nullopt,
                                                                    QString name = {}, QString nameAr = {});

} // namespace ravlo
