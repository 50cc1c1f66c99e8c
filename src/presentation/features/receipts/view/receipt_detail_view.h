#pragma once

#include "domain/receipts/local_receipt.h"
#include "domain/receipts/pos_profile.h"
#include "domain/receipts/receipt_content.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class GutterScrollArea;
class InfoBanner;
class PageTitleBar;
class ReceiptContentCards;
class RefreshButton;
class ScreenCommands;

// Asks, puts the receipt back in the sending queue unchanged and starts a pass; says so, or shows
// the failure, while the view is shown.
QCoro::Task<> resubmitReceipt(QPointer<QWidget> view, AppServices &services, LocalReceipt receipt);

// The banner of the receipt's state at `now`, as the stored details show it.
enum class ReceiptBannerKind { none, overdue, waiting, connectionDropped, validating };
ReceiptBannerKind receiptBannerKind(const LocalReceipt &receipt, const DateTime &now);

// The card of the authority's reasons for rejecting an invalid receipt, with the way out when
// this device handles it and it was not corrected yet.
class ReceiptErrorsCard final : public ThemedWidget
{
    Q_OBJECT
public:
    // `owner` outlives the card's rebuilds: the resend's question and messages belong to it.
    ReceiptErrorsCard(AppServices &services, LocalReceipt receipt, bool handledHere, QWidget *owner, QWidget *parent = nullptr);
    // The lines shown, one per leaf error.
    QStringList lines() const;
    bool offersFix() const { return m_correct != nullptr; }
    QWidget *correctButton() const { return m_correct; }
    QWidget *resendButton() const { return m_resend; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;

private:
    QList<class QLabel *> m_labels;
    QWidget *m_correct = nullptr;
    QWidget *m_resend = nullptr;
};

// The details of a receipt stored on this device: where it stands with the authority, its
// content and its actions. F5 syncs and sends, Esc closes.
class ReceiptDetailView final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptDetailView(AppServices &services, QString uuid, std::function<void()> close, QWidget *parent = nullptr);
    ~ReceiptDetailView() override;

    QCoro::Task<> refresh();
    // The menu's entries as offered now, by value ("return", "correct", "resend", "copy", "link", "json").
    QStringList menuValues() const;
    void runMenu(const QString &value);

    // For the tests.
    const std::optional<LocalReceipt> &receipt() const { return m_receipt; }
    PageTitleBar *titleBar() const { return m_bar; }
    QList<InfoBanner *> banners() const;
    ReceiptErrorsCard *errorsCard() const { return m_errors; }
    ReceiptContentCards *cards() const { return m_cards; }
    QWidget *bodyWidget() const { return m_bodyWidget; }
    QToolButton *printButton() const { return m_print; }
    QToolButton *menuButton() const { return m_menuButton; }
    ReceiptBannerKind bannerKind() const { return m_bannerKind; }
    QWidget *bannerAction() const { return m_bannerAction; }

protected:
    void refreshTheme() override;
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow(const AsyncValue<std::optional<LocalReceipt>> &state);
    void build();
    bool handledHere() const;

    AppServices &m_services;
    QString m_uuid;
    std::function<void()> m_close;
    AsyncValue<std::optional<LocalReceipt>> m_state;
    std::optional<LocalReceipt> m_receipt;
    std::optional<ReceiptContent> m_content;
    std::optional<PosProfile> m_device;
    std::optional<Subscription> m_subscription;
    std::optional<Subscription> m_deviceWatch;

    PageTitleBar *m_bar;
    QToolButton *m_print = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    GutterScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_pageLayout;
    QWidget *m_bodyWidget = nullptr;
    ReceiptErrorsCard *m_errors = nullptr;
    ReceiptContentCards *m_cards = nullptr;
    QWidget *m_bannerAction = nullptr;
    ReceiptBannerKind m_bannerKind = ReceiptBannerKind::none;
    ScreenCommands *m_commands;
    std::optional<bool> m_builtDark;
};

} // namespace ravlo
