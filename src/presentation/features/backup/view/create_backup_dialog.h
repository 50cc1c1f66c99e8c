#pragma once

#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class ButtonSpinner;
class InfoBanner;
class PasswordField;

// The dialog that makes a backup under a password the user chooses and saves it where the user
// says: the saved path, or none when cancelled. Its fields are emptied when it closes.
class CreateBackupDialog final : public ThemedWidget
{
    Q_OBJECT
public:
    static QCoro::Task<std::optional<QString>> ask(QWidget *context, AppServices &services);

    CreateBackupDialog(AppServices &services, std::function<void(QString)> done, QWidget *parent = nullptr);

    // Makes the backup and saves it, when both fields pass.
    QCoro::Task<> create();

    PasswordField *passwordField() const { return m_password; }
    PasswordField *repeatField() const { return m_repeat; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *createButton() const { return m_create; }
    InfoBanner *banner() const { return m_banner; }
    bool busy() const { return m_busy; }

private:
    void render();

    AppServices &m_services;
    std::function<void(QString)> m_done;
    bool m_revealed = false;
    bool m_tried = false;
    bool m_busy = false;
    std::exception_ptr m_failure;
    std::exception_ptr m_shown; // the failure the banner shows
    PasswordField *m_password;
    PasswordField *m_repeat;
    QVBoxLayout *m_bannerSlot;
    InfoBanner *m_banner = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
    ButtonSpinner *m_spinner = nullptr;
};

} // namespace ravlo
