#pragma once

#include "data/backup/backup_file.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class ButtonSpinner;
class InfoBanner;
class PasswordField;

// Asks the password of a picked backup and opens it: the checked contents, or none when cancelled.
// A wrong password shows under the field and keeps the dialog open.
class OpenBackupDialog final : public ThemedWidget
{
    Q_OBJECT
public:
    static QCoro::Task<std::optional<BackupContents>> ask(QWidget *context, QByteArray bytes, BackupHeader header);

    OpenBackupDialog(QByteArray bytes, const BackupHeader &header, std::function<void(BackupContents)> done,
                     QWidget *parent = nullptr);

    QCoro::Task<> open();

    PasswordField *passwordField() const { return m_password; }
    QLabel *text() const { return m_text; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *openButton() const { return m_open; }
    InfoBanner *banner() const { return m_banner; }
    bool busy() const { return m_busy; }

private:
    void render();

    QByteArray m_bytes;
    std::function<void(BackupContents)> m_done;
    bool m_revealed = false;
    bool m_busy = false;
    std::exception_ptr m_failure, m_shown;
    QLabel *m_text;
    PasswordField *m_password;
    QVBoxLayout *m_bannerSlot;
    InfoBanner *m_banner = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_open;
    ButtonSpinner *m_spinner;
};

} // namespace ravlo
