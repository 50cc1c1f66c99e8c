#pragma once

#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ravlo {

class LoadingView;

// A full-window message page: icon, title, optional text, a busy ring and action buttons,
// centred, scrolling when too tall, at most 480 px wide.
class GateMessage final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Action
    {
        QString label;
        std::optional<IconSubject> icon;
        std::function<void()> run;
        bool enabled = true;
    };

    GateMessage(IconSubject icon, QString title, std::optional<QString> message, bool isError, bool busy,
                QList<Action> actions, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    bool busy() const;
    QList<QPushButton *> buttons() const { return m_buttons; }

protected:
    void refreshTheme() override;

private:
    IconSubject m_icon;
    bool m_isError;
    QLabel *m_iconLabel;
    QLabel *m_title;
    QLabel *m_message;
    LoadingView *m_busy;
    QList<QPushButton *> m_buttons;
    QList<std::optional<IconSubject>> m_buttonIcons;
};

} // namespace ravlo
