/*
 * Declares the widget that shows one document, named by its uuid, with a title row, a tab bar,
 * stacked pages and a separate state view. It keeps a shared controller, its subscriptions and
 * optional details, and declares one page builder each for summary, lines, validation and JSON.
 * Theme, language, resize, show and hide events arrive through overrides of the base class. The
 * layout depends on two widths, one for the header and one for the party cards.
 */
#pragma once

#include "domain/entities/document_details.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace ravlo {

class AppServices;
class AsyncValueView;
class DocumentActionsMenu;
class DocumentDetailController;
class ScreenCommands;

// The detail pane of one authority document; onClose is the screen's close of the pane.
class DocumentDetailView : public ThemedWidget
{
    Q_OBJECT
public:
    DocumentDetailView(AppServices &services, QString uuid, std::function<void()> onClose,
                       QWidget *parent = nullptr);
    ~DocumentDetailView() override;

    // Wide from 560 px: print, save and the PDF button in the header; below, in the menu.
    static constexpr int wideFrom = 560;
    // Party cards side by side from this width.
    static constexpr int partiesSideBySideFrom = 640;

    // Returns a reference into this widget, so copy the string if it has to outlive the view.
    const QString &uuid() const { return m_uuid; }
    // Returns a shared pointer by value: a caller that keeps it also keeps the controller alive
    // after the view is gone.
    std::shared_ptr<DocumentDetailController> controller() const { return m_controller; }
    bool wide() const { return m_wide; }
    // What the pane shows, for its tests.
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *printButton() const { return m_print; }
    QToolButton *saveButton() const { return m_save; }
    QPushButton *pdfButton() const { return m_pdf; }
    QToolButton *pdfIconButton() const { return m_pdfIcon; }
    DocumentActionsMenu *actionsMenu() const { return m_menu; }
    QTabBar *tabs() const { return m_tabs; }
    AsyncValueView *stateView() const { return m_state; }
    QStackedWidget *pages() const { return m_pages; }
    // Null until a JSON text widget has been created, because m_json starts as nullptr; check it
    // before use.
    QPlainTextEdit *jsonText() const { return m_json; }
    // The parties' row: side by side or one under the other.
    bool partiesSideBySide() const;

protected:
    void refreshTheme() override;
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void stateChanged();
    void updateHeader();
    void buildPages();
    void arrange();
    QWidget *summaryPage(const DocumentDetails &d);
    QWidget *linesPage(const DocumentDetails &d);
    QWidget *validationPage(const DocumentDetails &d);
    QWidget *jsonPage(const DocumentDetails &d);
    void run(const QString &action);
    void preview();

    // Held by reference, so the services must outlive this view.
    AppServices &m_services;
    QString m_uuid;
    std::function<void()> m_onClose;
    std::shared_ptr<DocumentDetailController> m_controller;
    std::vector<Subscription> m_subscriptions;
    std::optional<DocumentDetails> m_details;
    std::optional<DocumentDetails> m_built;
    std::optional<QString> m_ownRin;
    bool m_wide = true;

    // The pointers declared here without an initialiser have no defined value until the
    // constructor sets them. Those with nullptr, m_badge, m_json and m_parties, can be tested for
    // null.
    QToolButton *m_close;
    QLabel *m_title;
    QWidget *m_badgeSlot;
    QWidget *m_badge = nullptr;
    QToolButton *m_refresh;
    QToolButton *m_print;
    QToolButton *m_save;
    QPushButton *m_pdf;
    QToolButton *m_pdfIcon;
    DocumentActionsMenu *m_menu;
    QLabel *m_subtitle;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    AsyncValueView *m_state;
    QPlainTextEdit *m_json = nullptr;
    QWidget *m_parties = nullptr;
    ScreenCommands *m_commands;
};

} // namespace ravlo
