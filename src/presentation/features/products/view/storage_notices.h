#pragma once

#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

class QLabel;

namespace ravlo {

class AppServices;

// Where the catalogue is kept, at the head of the products page: on this device only, or in the
// cloud for every till. Follows the cloud sync flag while shown.
class StorageBanner final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit StorageBanner(AppServices &services, QWidget *parent = nullptr);
    bool synced() const { return m_synced; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    bool m_synced = false;
    Subscription m_watch;
    QLabel *m_icon;
    QLabel *m_text;
};

// The one-line note at the foot of the catalogue's editors.
class StorageNote final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit StorageNote(AppServices &services, QWidget *parent = nullptr);
    bool synced() const { return m_synced; }
    QString text() const;

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    bool m_synced = false;
    Subscription m_watch;
    QLabel *m_icon;
    QLabel *m_text;
};

} // namespace ravlo
