#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/setup/connection_form.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class ButtonSpinner;
class InfoBanner;
class SectionCard;
class SegmentedChoice;
class SyncedTextField;

// The entry of the connection to the authority, on the setup screen and the connection page: a
// working copy of the saved connection (a newer stored one replaces it only while it holds no
// unsaved edits), a sign-in test that stores nothing, and the save.
class ConnectionPanel final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ConnectionPanel(AppServices &services, QWidget *parent = nullptr);

    const ConnectionForm &form() const { return m_form; }
    bool dirty() const { return m_form != m_saved; }
    bool busy() const { return m_testing || m_saving; }

    // One sign-in with the form as it stands; the outcome shows in the banner.
    QCoro::Task<> test();
    // Saves the form when it passes; the failure's sentence shows in the banner otherwise.
    QCoro::Task<> save();
    // Ctrl+S of the page that hosts it.
    void requestSave();

    SegmentedChoice *environmentChoice() const { return m_environment; }
    QLabel *environmentHint() const { return m_environmentHint; }
    SyncedTextField *identityField() const { return m_identity; }
    SyncedTextField *apiField() const { return m_api; }
    SyncedTextField *clientIdField() const { return m_clientId; }
    SyncedTextField *secretField() const { return m_secret; }
    QAction *secretToggle() const { return m_secretToggle; }
    SyncedTextField *onBehalfOfField() const { return m_onBehalfOf; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *saveButton() const { return m_save; }
    // The outcome of the last test or failed save; none without one.
    InfoBanner *banner() const { return m_banner; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void takeStored(const std::optional<ConnectionConfig> &config);
    void edit(const std::function<void(ConnectionForm &)> &change);
    void render();
    void showOutcome(std::optional<QString> success, std::exception_ptr failure);
    // A connection the user saved or tested: the live client of it signs in again.
    void signInLiveClient(const ConnectionConfig &config);

    AppServices &m_services;
    ConnectionForm m_form;
    ConnectionForm m_saved;
    bool m_tried = false;
    bool m_testing = false;
    bool m_saving = false;
    bool m_revealed = false;
    std::optional<QString> m_success;
    std::exception_ptr m_failure;
    Subscription m_watch;

    SectionCard *m_card;
    SegmentedChoice *m_environment;
    QLabel *m_environmentHint;
    QWidget *m_urls;
    SyncedTextField *m_identity;
    SyncedTextField *m_api;
    SyncedTextField *m_clientId;
    SyncedTextField *m_secret;
    QAction *m_secretToggle;
    SyncedTextField *m_onBehalfOf;
    QVBoxLayout *m_bannerSlot;
    InfoBanner *m_banner = nullptr;
    QPushButton *m_test;
    QPushButton *m_save;
    ButtonSpinner *m_testSpinner;
    ButtonSpinner *m_saveSpinner;
};

} // namespace ravlo
