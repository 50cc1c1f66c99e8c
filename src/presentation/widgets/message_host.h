#pragma once

#include "l10n/tx.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ravlo {

// A text in the language given, so that a message shown across a language switch can follow it.
using Words = std::function<QString(const AppLocalizations &)>;

// A message for the bar: its text and an optional labelled action.
struct Toast
{
    struct Action
    {
        Action(QString label, std::function<void()> run);
        Action(Tx label, std::function<void()> run);
        Words label;
        std::function<void()> run;
    };
    Words text;
    std::optional<Action> action;
    std::chrono::milliseconds displayTime{4000};
};

// A text that stays as given (it holds names or numbers) or one made anew in each language.
Toast toast(QString text, std::optional<Toast::Action> action = std::nullopt);
Toast toast(Words text, std::optional<Toast::Action> action = std::nullopt);

// The message bar of the main window: an overlay at its bottom showing one message at a time,
// the next when the one before has gone. A message with an action stays until used or dismissed.
class MessageHost final : public ThemedWidget
{
    Q_OBJECT
public:
    // Installs itself as an overlay of the window.
    explicit MessageHost(QWidget *window);

    void show(Toast toast);
    // The host above a widget, if any.
    static MessageHost *of(const QWidget *widget);

    // Test seam: how long a message without action stays.
    void setDisplayTime(std::chrono::milliseconds time) { m_displayTime = time; }
    std::optional<QString> currentText() const;
    int queued() const { return int(m_queue.size()); }
    // Closes the message shown, as its close button does.
    void dismiss();
    // Drops the message shown and every one waiting: they spoke of a session that has gone, and
    // their actions would reach into it.
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void next();
    void showTexts();
    void place();

    std::deque<Toast> m_queue;
    std::optional<Toast> m_current;
    std::optional<std::chrono::milliseconds> m_displayTime;
    QTimer m_timer;
    QLabel *m_text;
    QPushButton *m_action;
    QPushButton *m_close;
};

// Shows the text through the nearest message host; nothing when there is none. Texts given as
// words or a pair follow a language switch while they are shown.
void showMessage(const QWidget *from, const QString &text);
void showMessage(const QWidget *from, Words text);
void showMessage(const QWidget *from, Tx text);
// Marks a bar at the bottom of the window (a form's footer with its total and actions): messages
// stand above it while it is shown.
void keepMessagesAbove(QWidget *bar);
// Shows the failure in words through the nearest message host.
void showFailureSnackBar(const QWidget *from, const std::exception_ptr &error);

} // namespace ravlo
