#pragma once

#include "domain/receipts/receipt_api_models.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class GutterScrollArea;
class PageTitleBar;
class ReceiptContentCards;
class ScreenCommands;

// A receipt as the authority keeps it, by UUID: its status and reason, and its content as cards
// when the raw document reads as a receipt, else four facts. F5 fetches it again, Esc closes.
class EtaReceiptDetailView final : public ThemedWidget
{
    Q_OBJECT
public:
    EtaReceiptDetailView(AppServices &services, QString uuid, std::function<void()> close, QWidget *parent = nullptr);
    ~EtaReceiptDetailView() override;

    void refetch();
    const QString &uuid() const { return m_uuid; }

    // For the tests.
    PageTitleBar *titleBar() const { return m_bar; }
    AsyncValueView *body() const { return m_body; }
    ReceiptContentCards *cards() const { return m_cards; }
    QToolButton *copyAction() const { return m_copy; }
    QToolButton *printAction() const { return m_printAction; }
    QToolButton *refreshAction() const { return m_refresh; }
    // The status reason's banner, the four facts' card: shown or not.
    QWidget *reasonBanner() const { return m_reason; }
    QWidget *factsCard() const { return m_factsCard; }

protected:
    void refreshTheme() override;
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const Entry<AsyncValue<EtaReceiptDetails>> &entry() const;
    void showState(const AsyncValue<EtaReceiptDetails> &state);
    void build();
    QString printTitle() const;

    AppServices &m_services;
    QString m_uuid;
    std::function<void()> m_close;
    AsyncValue<EtaReceiptDetails> m_state;
    std::optional<Subscription> m_subscription;
    bool m_refetching = false;

    PageTitleBar *m_bar;
    QToolButton *m_copy = nullptr;
    QToolButton *m_printAction = nullptr;
    QToolButton *m_refresh = nullptr;
    GutterScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    AsyncValueView *m_body;
    ReceiptContentCards *m_cards = nullptr;
    QWidget *m_reason = nullptr;
    QWidget *m_factsCard = nullptr;
    ScreenCommands *m_commands;
    std::optional<bool> m_builtDark;
};

} // namespace ravlo
