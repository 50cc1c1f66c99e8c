#pragma once

#include "domain/entities/app_notification.h"
#include "presentation/widgets/themed_widget.h"

class QLabel;

namespace ravlo {

// One notification: the kind's badge, the title (semibold while unread), the body and the time,
// and a dot while unread. Pressing it, by mouse or key, reports activated().
class NotificationTile final : public ThemedWidget
{
    Q_OBJECT
public:
    NotificationTile(AppNotification notification, QString title, QString subtitle, QWidget *parent = nullptr);

    const AppNotification &notification() const { return m_notification; }
    QString titleText() const;
    QString subtitleText() const;
    bool unreadDotShown() const;
    bool titleBold() const;

Q_SIGNALS:
    void activated();

protected:
    void refreshTheme() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AppNotification m_notification;
    QLabel *m_badge;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_dot;
};

// The band above a day's tiles.
class NotificationDayHeader final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit NotificationDayHeader(QString label, QWidget *parent = nullptr);
    QString text() const;

protected:
    void refreshTheme() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};

} // namespace ravlo
