#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QPushButton;

namespace ravlo {

// Turns a button into its busy form while work runs: a 16 px turning progress circle in place of
// its icon and a busy label in place of its text; stop() puts both back.
class ButtonSpinner final : public QObject
{
    Q_OBJECT
public:
    explicit ButtonSpinner(QPushButton *button);

    void start(const QString &busyLabel);
    void stop();
    bool running() const { return m_timer.isActive(); }

private:
    void paint();

    QPointer<QPushButton> m_button;
    QTimer m_timer;
    int m_angle = 0;
    QString m_label;
    QIcon m_icon;
};

} // namespace ravlo
