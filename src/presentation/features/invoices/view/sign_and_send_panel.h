#pragma once

#include "presentation/app/container/node.h"
#include "presentation/features/invoices/send_panel_content.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;

// One painted step: its round mark, label, detail, bar and time.
class SendStepRow final : public ThemedWidget
{
    Q_OBJECT
public:
    SendStepRow(PanelStep step, bool compact, QWidget *parent = nullptr);
    const PanelStep &step() const { return m_step; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textWidth(int width) const;

    PanelStep m_step;
    bool m_compact;
};

// The sign-and-send run as it goes on and after it ends: title, environment and amount, the
// remote signer, the steps, the result boxes and the buttons. Only reads the run; its actions are
// hide, close, retry and opening the submissions.
class SignAndSendPanel final : public ThemedWidget
{
    Q_OBJECT
public:
    SignAndSendPanel(AppServices &services, bool compact, QWidget *parent = nullptr);

    const std::optional<PanelContent> &content() const { return m_content; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *secondaryButton() const { return m_secondary; }
    QToolButton *closeButton() const { return m_close; }
    QList<SendStepRow *> stepRows() const;
    QStringList boxTexts() const;

Q_SIGNALS:
    // The dialog or sheet should close.
    void closeRequested();
    // Close, then show the submissions.
    void submissionsRequested();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void refresh();
    void run(PanelAction action);

    AppServices &m_services;
    bool m_compact;
    std::optional<PanelContent> m_content;
    std::vector<Subscription> m_subscriptions;
    std::optional<Subscription> m_signers;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_layout;
    QPushButton *m_primary = nullptr;
    QPushButton *m_secondary = nullptr;
    QToolButton *m_close = nullptr;
};

// Opens the panel over the window that holds `context` (a dialog from 600 px of window width, a
// bottom sheet below) and completes when it is closed; a finished run is then dismissed, a
// running one hidden.
QCoro::Task<> showSignAndSend(QWidget *context, AppServices &services);

} // namespace ravlo
