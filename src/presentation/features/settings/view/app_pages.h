#pragma once

#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ravlo {

class AppServices;
class ConnectionPanel;
class CloudSyncPanel;
class LanguageSelector;
class SectionCard;
class SegmentedChoice;

// The connection section: the entry of the connection, the cloud sync panel while sync is on,
// and which document signer is in force.
class ConnectionPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit ConnectionPage(AppServices &services, QWidget *parent = nullptr);

    ConnectionPanel *connectionPanel() const { return m_connection; }
    CloudSyncPanel *syncPanel() const { return m_sync; }
    QLabel *signerText() const { return m_signer; }
    QPushButton *configureButton() const { return m_configure; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();

    AppServices &m_services;
    ConnectionPanel *m_connection;
    CloudSyncPanel *m_sync;
    SectionCard *m_card;
    QLabel *m_signer;
    QPushButton *m_configure;
    std::vector<Subscription> m_subscriptions;
};

// The language section: the language choice and what it changes.
class LanguagePage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit LanguagePage(AppServices &services, QWidget *parent = nullptr);
    LanguageSelector *selector() const { return m_selector; }
    QLabel *note() const { return m_note; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    SectionCard *m_card;
    LanguageSelector *m_selector;
    QLabel *m_note;
};

// The appearance section: system, light or dark; a choice saves the settings with it.
class AppearancePage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit AppearancePage(AppServices &services, QWidget *parent = nullptr);
    SegmentedChoice *choice() const { return m_choice; }

protected:
    void retranslate() override;

private:
    void refresh();

    AppServices &m_services;
    SectionCard *m_card;
    SegmentedChoice *m_choice;
    std::vector<Subscription> m_subscriptions;
};

// The diagnostics section: the recent log, newest first, and clearing the cached authority data of
// the connected environment.
class DiagnosticsPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DiagnosticsPage(AppServices &services, QWidget *parent = nullptr);

    // The log text of this build (what Copy copies): the ring's lines newest first.
    QString logText() const { return m_logText; }
    QPlainTextEdit *logView() const { return m_log; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *refreshButton() const { return m_refresh; }

    // Reads the ring again.
    void refresh();
    QCoro::Task<> clearCaches();
    void copy();

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    AppServices &m_services;
    QString m_logText;
    QPushButton *m_clear;
    QPushButton *m_copy;
    QPushButton *m_refresh;
    SectionCard *m_card;
    QPlainTextEdit *m_log;
};

} // namespace ravlo
