#pragma once

#include "presentation/app/container/kinds.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/receipts/receipt_editor_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ravlo {

class EditorHeader;
class EditorModeSwitch;
class PosTill;
class ReceiptFormBody;
class Router;
class ScreenCommands;

// Registers the receipt editor's screen with the frame. Start-up calls it once.
void registerReceiptEditorScreens(ScreenRegistry &registry);

// What the receipt editor shows once a receipt is issued: its number and total, and the way on.
class ReceiptIssuedView final : public ThemedWidget
{
    Q_OBJECT
public:
    ReceiptIssuedView(AppServices &services, ReceiptEditorArgs args, QWidget *parent = nullptr);
    void setReceipt(const LocalReceipt &receipt);
    const QString &uuid() const { return m_receipt.uuid; }
    QString numberText() const;
    QString totalText() const;
    QPushButton *printButton() const { return m_print; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *viewButton() const { return m_view; }
    // New sale: the same editor for a sale, a fresh sale screen otherwise.
    void next();

protected:
    void refreshTheme() override;
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppServices &m_services;
    ReceiptEditorArgs m_args;
    LocalReceipt m_receipt;
    QLabel *m_badge, *m_title, *m_number, *m_total, *m_note;
    QBoxLayout *m_buttons;
    QPushButton *m_print, *m_next, *m_view;
};

// The screen of "/receipts/new", one per set of receipt editor arguments: the header with the
// POS, the send backlog and the layout switch, and the issued, no-POS, waiting or form body.
class ReceiptEditorScreen final : public ScreenPage
{
    Q_OBJECT
public:
    enum class Body { loading, error, issued, noPos, waiting, form, till };

    ReceiptEditorScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);
    ~ReceiptEditorScreen() override;

    void setArgs(const Page &page) override;
    const ReceiptEditorArgs &args() const { return m_args; }

    QString title() const;
    Body body() const { return m_body; }
    // The layout is the till's (simple) while the stored one is not professional.
    bool usesTill() const;
    bool canIssue() const;
    bool canSave() const;
    void close();
    void setLayout(EditorMode mode);

    EditorHeader *header() const { return m_header; }
    QToolButton *saveIconButton() const { return m_saveIcon; }
    QToolButton *moreButton() const { return m_more; }
    EditorModeSwitch *modeSwitch() const { return m_switch; }
    QLabel *backlogPill() const { return m_pill; }
    // The texts of the "More actions" menu, in their order.
    QStringList menuTexts() const;
    QMenu *moreMenu() const { return m_menu; }
    ReceiptFormBody *formBody() const { return m_form; }
    PosTill *till() const { return m_till; }
    ReceiptIssuedView *issuedView() const { return m_issued; }
    QWidget *bodyWidget() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const StateEntry<ReceiptEditorController> &entry() const;
    std::shared_ptr<ReceiptEditorController> controller() const;
    const ReceiptEditorState *state() const;
    ReceiptEditorMode mode() const;
    std::optional<EditorMode> storedLayout() const;
    bool saleNotValidated() const;
    void refresh();
    void buildHeader();
    void updateHeader();
    void updateCommands();
    void showBody(Body body, QWidget *widget);
    void watchAutosave();
    void saveDraft();
    void issue();
    // Whether leaving for `target` waits for the user: a sale with lines that is not saved asks
    // first whether to save it as a draft, discard it or stay with it.
    bool holdLeaving(const QString &target);
    QCoro::Task<> askLeaving(QString target);

    AppServices &m_services;
    ReceiptEditorArgs m_args;
    QString m_pageKey;
    std::shared_ptr<Router> m_router;
    std::vector<Subscription> m_subscriptions;
    QPointer<ReceiptEditorController> m_watched;
    bool m_compact = false;
    Body m_body = Body::loading;
    QString m_commandsKey;
    bool m_askingToLeave = false;
    bool m_leaving = false;

    EditorHeader *m_header = nullptr;
    QWidget *m_actions = nullptr;
    QLabel *m_pill = nullptr;
    EditorModeSwitch *m_switch = nullptr;
    QToolButton *m_saveIcon = nullptr;
    QToolButton *m_more = nullptr;
    QMenu *m_menu = nullptr;
    QStringList m_menuKey;

    QStackedWidget *m_stack;
    QWidget *m_loading;
    QPointer<QWidget> m_error;
    QPointer<QWidget> m_noPos;
    QPointer<QWidget> m_waiting;
    ReceiptIssuedView *m_issued = nullptr;
    ReceiptFormBody *m_form = nullptr;
    PosTill *m_till = nullptr;
    ScreenCommands *m_commands;
};

} // namespace ravlo
