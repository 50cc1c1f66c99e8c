#pragma once

#include "domain/receipts/receipt_api_models.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class DateField;
class EmptyView;
class FormModal;
class InfoBanner;
class NeedsPosView;
class SegmentedChoice;
class SelectField;

// The authority's export packages of this taxpayer, fetched while the tab shows them and again
// when invalidated.
class ReceiptPackagesProvider final : public QObject
{
    Q_OBJECT
public:
    explicit ReceiptPackagesProvider(AppServices &services, QObject *parent = nullptr);
    AsyncValue<QList<ReceiptPackageInfo>> state() const { return m_state; }
    // Fetches the list again; the old one stays shown meanwhile.
    void invalidate();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(quint64 generation);

    AppServices &m_services;
    AsyncValue<QList<ReceiptPackageInfo>> m_state;
    quint64 m_generation = 0;
};

// One package: range, type and format; when requested and when it goes; its state, and its
// download while it is complete and not expired.
class PackageTile final : public ThemedWidget
{
    Q_OBJECT
public:
    PackageTile(AppServices &services, ReceiptPackageInfo package, QWidget *parent = nullptr);
    static QString title(const ReceiptPackageInfo &package, const AppLocalizations &l10n);
    static QString subtitle(const ReceiptPackageInfo &package, const AppLocalizations &l10n);
    static bool downloadable(const ReceiptPackageInfo &package);
    const ReceiptPackageInfo &package() const { return m_package; }
    QToolButton *downloadButton() const { return m_download; }
    bool downloading() const { return m_running; }
    QCoro::Task<> download();

private:
    AppServices &m_services;
    ReceiptPackageInfo m_package;
    QToolButton *m_download = nullptr;
    QWidget *m_spinner = nullptr;
    bool m_running = false;
};

// The fields of a package request while the dialog is open.
class RequestPackageForm final : public ThemedWidget
{
    Q_OBJECT
public:
    RequestPackageForm(AppServices &services, QWidget *parent = nullptr);

    // The request the fields give: the start day from its first instant, the end day to its
    // last whole second, local time.
    ReceiptPackageRequest request() const;
    bool valid() const;
    bool sending() const { return m_sending; }
    QCoro::Task<bool> send();
    void setType(PackageType type);
    void setFormat(PackageFormat format);
    void setFrom(const DateTime &day);
    void setTo(const DateTime &day);
    void attach(FormModal *modal);

    SegmentedChoice *typeChoice() const { return m_type; }
    SegmentedChoice *formatChoice() const { return m_formatChoice; }
    SelectField *partyField() const { return m_party; }
    DateField *fromField() const { return m_fromField; }
    DateField *toField() const { return m_toField; }
    SelectField *posField() const { return m_pos; }
    InfoBanner *errorBanner() const { return m_error; }

private:
    void refresh();

    AppServices &m_services;
    PackageType m_typeValue = PackageType::full;
    PackageFormat m_format = PackageFormat::json;
    PackageParty m_partyValue = PackageParty::issuer;
    DateTime m_from, m_to;
    std::optional<QString> m_serial;
    bool m_sending = false;
    std::exception_ptr m_failure;
    FormModal *m_modal = nullptr;
    SegmentedChoice *m_type;
    SegmentedChoice *m_formatChoice;
    SelectField *m_party;
    DateField *m_fromField;
    DateField *m_toField;
    SelectField *m_pos = nullptr;
    InfoBanner *m_error;
};

// Shows the request dialog; true when a request was sent.
QCoro::Task<bool> showRequestPackageDialog(QWidget *context, AppServices &services);

// The "Exports" tab: the authority's packages, a way to request one and their downloads.
class ReceiptExportsTab final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ReceiptExportsTab(AppServices &services, QWidget *parent = nullptr);

    ReceiptPackagesProvider *packages() const { return m_provider; }
    AsyncValueView *body() const { return m_body; }
    QPushButton *requestButton() const { return m_request; }
    QToolButton *refreshButton() const { return m_refresh; }
    QList<PackageTile *> tiles() const;
    NeedsPosView *needsPosView() const { return m_needsPos; }
    bool needsPos() const;
    QCoro::Task<> requestExport();

protected:
    void retranslate() override;
    void refreshTheme() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();

    AppServices &m_services;
    ReceiptPackagesProvider *m_provider = nullptr;
    QStackedWidget *m_stack;
    NeedsPosView *m_needsPos;
    QWidget *m_main;
    QLabel *m_explanation;
    QToolButton *m_refresh;
    QPushButton *m_request;
    AsyncValueView *m_body;
    EmptyView *m_empty;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QList<ReceiptPackageInfo> m_shown;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
