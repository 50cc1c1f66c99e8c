#pragma once

#include "domain/receipts/pos_profile.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppLocalizations;
class AppServices;
class AsyncValueView;
class ButtonSpinner;
class CodePickerField;
class CodeTables;
class EmptyView;
class FullScreenPage;
class HeldSecret;
class InfoBanner;
class PageTitleBar;
class ScreenCommands;
class SectionCard;
class SelectField;
class SyncedTextField;
class TillSwitch;

// Opens the editor of the stored device with that serial, or of a new one, above the whole window;
// ends when it closes. The watched device list shows what it changed.
QCoro::Task<> showPosEditor(QWidget *context, AppServices &services, std::optional<QString> serial = std::nullopt);

// The point-of-sale devices of the receipt environment, this device first, and the way into
// their editor.
class PosDevicesPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit PosDevicesPage(AppServices &services, QWidget *parent = nullptr);

    AsyncValueView *state() const { return m_state; }
    InfoBanner *banner() const { return m_banner; }
    EmptyView *emptyView() const { return m_empty; }
    QPushButton *addButton() const { return m_add; }
    // One clickable row per device, in list order.
    QList<QAbstractButton *> rows() const;
    // The shown title and subtitle of a row.
    static QString rowTitle(const PosProfile &profile);
    static QString rowSubtitle(const PosProfile &profile, const AppLocalizations &l10n);

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void render();

    AppServices &m_services;
    AsyncValueView *m_state;
    InfoBanner *m_banner;
    EmptyView *m_empty;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rows;
    QPushButton *m_add;
    QList<PosProfile> m_profiles;
    std::vector<Subscription> m_subscriptions;
};

// What the device editor checks: the working profile and what was typed.
struct PosEditorInput
{
    PosProfile profile;
    QString clientId, clientSecret, presharedKey;
    QString chainHead;
    bool isNew = true;
    bool storedCredentials = false;
};

// The full-screen editor of one device: its profile, its three credentials (stored ones are never
// read into the fields) and the head of its receipt chain.
class PosEditorPage final : public ThemedWidget
{
    Q_OBJECT
public:
    PosEditorPage(AppServices &services, std::optional<QString> serial, QWidget *parent = nullptr);
    ~PosEditorPage() override;

    // Field key to message; empty when the input is valid. Rules work on trimmed values.
    static QMap<QString, QString> errors(const PosEditorInput &input, const CodeTables &tables,
                                         const AppLocalizations &l10n);
    // The name of the system the program runs on: "Windows", "Linux", …
    static QString defaultOsVersion();

    bool isNew() const { return m_isNew; }
    bool loaded() const { return m_profile.has_value(); }
    bool busy() const { return m_busy; }
    bool errorsShown() const { return m_errorsShown; }
    bool connected() const { return m_connected; }
    const std::optional<PosProfile> &profile() const { return m_profile; }
    const std::optional<PosChainState> &chain() const { return m_chain; }
    bool storedCredentials() const { return m_storedCredentials; }
    PosEditorInput input() const;
    QMap<QString, QString> currentErrors() const;

    QCoro::Task<> save();
    QCoro::Task<> remove();
    QCoro::Task<> test();
    QCoro::Task<> load();
    void close();

    PageTitleBar *titleBar() const { return m_bar; }
    QPushButton *saveButton() const { return m_save; }
    QToolButton *removeButton() const { return m_remove; }
    QPushButton *testButton() const { return m_test; }
    QWidget *form() const { return m_form; }
    // The field of an error key ("serial", "clientSecret", "chainHead", …), or null.
    QWidget *field(const QString &key) const;
    SyncedTextField *textField(const QString &key) const;
    SyncedTextField *labelField() const { return m_label; }
    SyncedTextField *prefixField() const { return m_prefix; }
    SyncedTextField *postalField() const { return m_postal; }
    CodePickerField *activityField() const { return m_activity; }
    SelectField *industryField() const { return m_industry; }
    SelectField *paymentField() const { return m_payment; }
    SelectField *deliveryField() const { return m_delivery; }
    TillSwitch *thisDeviceSwitch() const { return m_thisDevice; }
    QToolButton *secretToggle() const { return m_secretToggles.first(); }
    InfoBanner *connectedBanner() const { return m_connectedBanner; }
    InfoBanner *failureBanner() const { return m_failureBanner; }
    QWidget *chainBody() const { return m_chainBody; }
    QToolButton *chainHeader() const { return m_chainHeader; }
    QLabel *chainSubtitle() const { return m_chainSubtitle; }
    QWidget *errorView() const { return m_error; }

Q_SIGNALS:
    void closeRequested();

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void build();
    void showBody();
    void refresh();
    void update(const std::function<void(PosProfile &)> &change);
    void setTyped(QString &typed, std::unique_ptr<HeldSecret> *held, const QString &text);
    bool typingCredentials() const;
    PosCredentials typedCredentials() const;

    AppServices &m_services;
    std::optional<QString> m_serial;
    bool m_isNew;
    std::shared_ptr<const CodeTables> m_tables;

    std::optional<PosProfile> m_profile;
    std::optional<PosChainState> m_chain;
    bool m_storedCredentials = false;
    QString m_clientId, m_clientSecret, m_presharedKey, m_chainHead;
    std::unique_ptr<HeldSecret> m_heldSecret, m_heldKey;
    bool m_secretsShown = false;
    bool m_errorsShown = false;
    bool m_busy = false;
    bool m_connected = false;
    std::exception_ptr m_testFailure;
    std::exception_ptr m_loadFailure;
    bool m_chainExpanded = false;

    QVBoxLayout *m_layout;
    PageTitleBar *m_bar;
    QToolButton *m_remove = nullptr;
    QPushButton *m_save;
    QWidget *m_loading = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_form = nullptr;
    QList<SectionCard *> m_cards;
    SyncedTextField *m_serialField = nullptr, *m_label = nullptr, *m_os = nullptr, *m_model = nullptr;
    TillSwitch *m_thisDevice = nullptr;
    QLabel *m_thisTitle = nullptr, *m_thisSubtitle = nullptr;
    SyncedTextField *m_clientIdField = nullptr, *m_secretField = nullptr, *m_keyField = nullptr;
    QList<QToolButton *> m_secretToggles;
    InfoBanner *m_connectedBanner = nullptr, *m_failureBanner = nullptr;
    QLabel *m_lock = nullptr, *m_lockNote = nullptr;
    QPushButton *m_test = nullptr;
    ButtonSpinner *m_testSpinner = nullptr;
    SyncedTextField *m_rin = nullptr, *m_trade = nullptr, *m_branch = nullptr;
    CodePickerField *m_activity = nullptr;
    SelectField *m_industry = nullptr;
    SyncedTextField *m_syndicate = nullptr, *m_governate = nullptr, *m_city = nullptr, *m_street = nullptr,
                    *m_building = nullptr, *m_postal = nullptr;
    SyncedTextField *m_prefix = nullptr;
    SelectField *m_payment = nullptr, *m_delivery = nullptr;
    QToolButton *m_chainHeader = nullptr;
    QLabel *m_chainSubtitle = nullptr;
    QWidget *m_chainBody = nullptr;
    QLabel *m_chainNote = nullptr;
    SyncedTextField *m_chainField = nullptr;
    ScreenCommands *m_commands = nullptr;
};

} // namespace ravlo
