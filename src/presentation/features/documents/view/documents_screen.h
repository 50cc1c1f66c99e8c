/*
 * Declares the documents screen, its search field and the function that registers the screen. The
 * screen's fields hold what belongs to the view: the open document and presets taken from the
 * route, the selection, and the current width class. The list and its query stay with the
 * controller and are read through value(). Public actions change the fields or the route, and the
 * private rebuild() carries the result over to the widgets, so a new action should end there too
 * instead of setting widgets directly.
 */
#pragma once

#include "presentation/app/container/node.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/documents/documents_controller.h"
#include "presentation/features/documents/view/document_rows.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>

#include <optional>
#include <tuple>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ravlo {

class AppServices;
class DocumentDetailView;
class DocumentFilterBar;
class DocumentFilterPills;
class EmptyView;
class KeyHint;
class MasterDetail;
class Router;
class ScreenCommands;

// Registers the documents screen with the frame. Start-up calls it once.
void registerDocumentsScreens(ScreenRegistry &registry);

// The rounded search box: icon, text, and a clear button or the Ctrl F hint.
class DocumentSearchField final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DocumentSearchField(std::function<void(QString)> changed, QWidget *parent = nullptr);
    void setWide(bool wide, bool hint);
    // Setting text through this pointer also runs the changed callback, just as typing does.
    QLineEdit *edit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    KeyHint *keyHint() const { return m_hint; }
    // Wide, as wide as it needs to show its hint whole.
    QSize sizeHint() const override;

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void sync();

    // Called on each text change without a check, so the constructor needs a callable function; an
    // empty one would throw.
    std::function<void(QString)> m_changed;
    bool m_wide = true;
    bool m_hintAllowed = false;
    QLabel *m_icon;
    QLineEdit *m_edit;
    QToolButton *m_clear;
    KeyHint *m_hint;
};

// The browser of the authority's documents: header, search, filters and rows beside the open
// document, with a selection for bulk actions. The route's "doc" opens a document; "status",
// "direction" and "internalId" preset the list.
class DocumentsScreen final : public ScreenPage
{
    Q_OBJECT
public:
    DocumentsScreen(AppServices &services, const Page &page, QWidget *parent = nullptr);
    ~DocumentsScreen() override;

    void setArgs(const Page &page) override;

    // The screen's actions.
    void select(const QString &uuid);
    void toggle(const QString &uuid);
    void startSelection();
    void endSelection();
    void selectAll();
    void closeDetail();
    bool escape();
    // A back navigation of the frame: false when it is refused (and handled here).
    bool mayGoBack();
    QCoro::Task<> exportCsv();
    QCoro::Task<> openFilters();

    // The loaded rows in the list's order, and the selected ones among them.
    QList<DocumentSummary> rows() const;
    QList<DocumentSummary> selectedRows() const;
    std::optional<DocumentDirection> directionOf(const DocumentSummary &summary) const;
    bool selecting() const { return m_selecting; }
    // Holds the value of the last rebuild(). After a resize across the threshold it lags behind
    // until the queued rebuild has run.
    bool compact() const { return m_compact; }

    // What the screen shows, for its tests.
    QWidget *wideHeader() const { return m_wideHeader; }
    QWidget *narrowHeader() const { return m_narrowHeader; }
    QWidget *selectionHeader() const { return m_selectionHeader; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    QLabel *selectionCount() const { return m_count; }
    QPushButton *selectButton() const { return m_select; }
    QToolButton *selectIconButton() const { return m_selectIcon; }
    QPushButton *exportButton() const { return m_export; }
    QToolButton *exportIconButton() const { return m_exportIcon; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *selectAllButton() const { return m_selectAll; }
    QToolButton *printButton() const { return m_print; }
    QToolButton *downloadButton() const { return m_download; }
    QToolButton *moreButton() const { return m_more; }
    QMenu *moreMenu() const { return m_moreMenu; }
    DocumentSearchField *searchField() const { return m_search; }
    DocumentFilterBar *filterBar() const { return m_filterBar; }
    DocumentFilterPills *filterPills() const { return m_pills; }
    DocumentRows *documentRows() const { return m_rows; }
    MasterDetail *masterDetail() const { return m_masterDetail; }
    // Null while no document is open. The pointer shouldn't be kept, since a change of document or
    // of width class replaces the view.
    DocumentDetailView *detailView() const;
    std::shared_ptr<DocumentsController> controller() const { return m_controller; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();
    void retranslate();
    void applyTheme();
    void applyRouteFilters();
    void openDetail();
    void updateCommands();
    void apply(DocumentQuery query);
    void go(const QString &location);
    std::optional<DocumentsState> value() const;

    // Held by reference and used by the callbacks for as long as the screen lives, so the services
    // have to outlive it.
    AppServices &m_services;
    Page m_page;
    // The uuid from the route's "doc", empty when no document is open. Only the constructor and
    // setArgs() write it; the actions go through the router.
    std::optional<QString> m_doc;
    // Status, direction and internal ID, in this order, from the last route handled, kept as raw
    // text even if they can't be parsed.
    std::tuple<std::optional<QString>, std::optional<QString>, std::optional<QString>> m_preset;
    std::shared_ptr<Router> m_router;
    std::shared_ptr<DocumentsController> m_controller;
    std::vector<Subscription> m_subscriptions;
    // Holds uuids and not rows, so a selection outlives a reload of the list. It can contain uuids
    // that are not loaded at the moment; selectedRows() leaves those out.
    QSet<QString> m_selected;
    // Kept apart from m_selected because selection mode can be on with nothing selected, as right
    // after startSelection().
    bool m_selecting = false;
    bool m_compact = false;
    bool m_wideWindow = false;
    // Tells a first run from a repeat, since m_preset starts with three empty values and so equals
    // a route without presets.
    bool m_presetRan = false;

    // Shows m_normal, or m_full on top of it when a document is open in the compact form.
    QStackedWidget *m_root;
    QWidget *m_normal;
    QWidget *m_wideHeader;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_searchSlot;
    QPushButton *m_select;
    QToolButton *m_selectIcon;
    QPushButton *m_export;
    QToolButton *m_exportIcon;
    QToolButton *m_refresh;
    QWidget *m_narrowHeader;
    QLabel *m_narrowTitle;
    QToolButton *m_narrowSelect;
    QToolButton *m_narrowExport;
    QToolButton *m_narrowRefresh;
    QWidget *m_selectionHeader;
    QToolButton *m_endSelection;
    QLabel *m_count;
    QToolButton *m_selectAll;
    QToolButton *m_print;
    QToolButton *m_download;
    QToolButton *m_more;
    QMenu *m_moreMenu;
    DocumentSearchField *m_search;
    QWidget *m_narrowSearch;
    DocumentFilterBar *m_filterBar;
    DocumentFilterPills *m_pills;
    DocumentRows *m_rows;
    MasterDetail *m_masterDetail;
    EmptyView *m_placeholder;
    // The guarded pointers turn null by themselves once a view is destroyed elsewhere, so the
    // checks in openDetail() hold.
    QPointer<DocumentDetailView> m_detail;
    QPointer<DocumentDetailView> m_full;
    // The documents the two views were created for. openDetail() compares them with m_doc to
    // decide whether a view can stay.
    std::optional<QString> m_detailUuid;
    std::optional<QString> m_fullUuid;
    ScreenCommands *m_commands;
};

} // namespace ravlo
