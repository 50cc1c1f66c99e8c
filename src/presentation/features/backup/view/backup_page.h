#pragma once

#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <vector>

class QLabel;
class QPushButton;

namespace ravlo {

class AppServices;
class InfoBanner;
class SectionCard;

// The backup section's page: what a backup is, when the last one was made here, and the ways to
// make one and to restore one. Scrolls by itself.
class BackupPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit BackupPage(AppServices &services, QWidget *parent = nullptr);

    QLabel *lastBackupLabel() const { return m_last; }
    QPushButton *createButton() const { return m_create; }
    QPushButton *restoreButton() const { return m_restore; }
    InfoBanner *banner() const { return m_banner; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();

    AppServices &m_services;
    InfoBanner *m_banner;
    SectionCard *m_backupCard;
    SectionCard *m_restoreCard;
    QLabel *m_backupText;
    QLabel *m_last;
    QLabel *m_restoreText;
    QPushButton *m_create;
    QPushButton *m_restore;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
