#pragma once

#include "presentation/app/container/container.h"
#include "presentation/app/services/shell_entries.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/segmented_choice.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <vector>

class QPushButton;
class QToolButton;

namespace ravlo {

class AppServices;

// A name that every platform's save dialog takes: letters, digits and marks of every script,
// ".", "_" and "-" stay; a run of other characters (separators, reserved characters) becomes one
// "_"; control and format characters go. Leading dots are trimmed, Windows device names get a
// "_" in front, and the name is cut to 100 characters, keeping its extension. A name with nothing
// left is `fallback` (with the extension).
QString safeFileName(const QString &name, const QString &fallback = QStringLiteral("export"));

// Lets the user save bytes to a file: the save dialog with the safe name, then the bytes written
// through a temporary file that replaces the chosen one only once complete. Shows where it saved,
// or the failure; nothing when cancelled. Never fails to the caller; answers whether it wrote.
QCoro::Task<bool> exportFile(QPointer<QWidget> view, QByteArray bytes, QString suggestedName, FileTypeGroup typeGroup);

// Opens a web address through the link opener; a false answer or a failure (logged on "Links")
// shows "Couldn't open" and the host. Never fails to the caller.
QCoro::Task<> openExternalLink(QPointer<QWidget> view, LinkOpener opener, QUrl address);
QCoro::Task<> openExternalLink(QPointer<QWidget> view, AppServices &services, QUrl address);

// One cloud sync pass and, when given, a further remote refresh at the same time; a failure of
// either is shown while the view is on screen.
QCoro::Task<> refreshLinked(QPointer<QWidget> view, AppServices &services, std::function<QCoro::Task<>()> remote = {});

// "Draft saved", and that the other devices get it when cloud sync is on.
void showDraftSaved(const QWidget *view, AppServices &services);

// An icon button that runs a refresh, disabled with a small spinner until it ends.
class RefreshButton final : public ThemedWidget
{
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;
    explicit RefreshButton(Refresh refresh, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    QToolButton *button() const { return m_button; }
    // The press: runs the refresh unless one is running; a failure of it is passed on.
    QCoro::Task<> run();
    // The busy form for a refresh that started elsewhere (a key) and ends there.
    void setBusy(bool busy);

protected:
    void refreshTheme() override;
    void retranslate() override;
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Refresh m_refresh;
    bool m_busy = false;
    int m_timer = 0;
    int m_angle = 0;
    QToolButton *m_button = nullptr;
};

// A card that offers to save the draft, saying that the other devices get it while sync is on.
class SaveDraftCard final : public ThemedWidget
{
    Q_OBJECT
public:
    SaveDraftCard(QString text, std::function<void()> save, AppServices &services, QWidget *parent = nullptr);
    QString bodyText() const;
    QPushButton *saveButton() const { return m_save; }

protected:
    void retranslate() override;

private:
    QString m_text;
    bool m_syncOn = false;
    QWidget *m_body = nullptr;
    QPushButton *m_save = nullptr;
    std::vector<Subscription> m_subscriptions;
};

// The labelled choice between Arabic and English.
class LanguageSelector final : public SegmentedChoice
{
    Q_OBJECT
public:
    explicit LanguageSelector(AppServices &services, QWidget *parent = nullptr);

protected:
    void retranslate() override;

private:
    std::vector<Subscription> m_subscriptions;
};

// A button naming the other language, which it switches to.
class LanguageToggleButton final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LanguageToggleButton(AppServices &services, QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    AppServices &m_services;
    AppLanguage m_language = AppLanguage::ar;
    QPushButton *m_button = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace ravlo
