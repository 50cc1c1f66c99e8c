#pragma once

#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class CloudSyncController;
class InfoBanner;

// What cloud sync shares, when it last ran, what waits to be uploaded and what went wrong, with a
// button that runs a pass at once. Takes no space while sync is off.
class CloudSyncPanel final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit CloudSyncPanel(AppServices &services, QWidget *parent = nullptr);

    QString statusText() const;
    QPushButton *syncButton() const { return m_button; }
    // The failure's sentence, or empty without a failure.
    QString failureText() const;

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void follow(std::shared_ptr<CloudSyncController> controller);
    void refresh();
    void paintButtonIcon();

    AppServices &m_services;
    std::shared_ptr<CloudSyncController> m_controller;
    QMetaObject::Connection m_stateConnection;
    Subscription m_watch;
    QWidget *m_content;
    QLabel *m_description;
    QLabel *m_status;
    QVBoxLayout *m_layout;
    InfoBanner *m_banner = nullptr;
    QString m_bannerText;
    QPushButton *m_button;
    QWidget *m_card = nullptr;
    QTimer m_spin;
    int m_angle = 0;
    QTimer m_clock;
};

} // namespace ravlo
