/*
 * Keeps the catalogue page's filter, search and selection in plain members and hands them out
 * through const accessors, next to lists cached from the catalogue. What a user can do is a public
 * method, so it can be driven without a click. Actions that may have to wait return a QCoro task
 * and can suspend while the event loop goes on. The overrides of resizeEvent(), retranslate() and
 * refreshTheme() take in width, language and theme changes.
 */
#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/app/container/node.h"
#include "presentation/features/products/catalogue_rules.h"
#include "presentation/app/window/section_host.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>
#include <vector>

class QBoxLayout;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class AsyncValueView;
class CategoryList;
class CountBadge;
class ProductList;
class SegmentedChoice;
class SelectionBar;
class StorageBanner;

// The till catalogue of the connected environment: the storage banner, the header actions, the
// category panel and the product panel, laid out by the page's own width, with the category
// filter, the search and the selection as its state.
class ProductsPage final : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Layout { wide, medium, narrow };

    explicit ProductsPage(AppServices &services, QWidget *parent = nullptr);
    ~ProductsPage() override;

    // Its state and parts, for its tests.
    const QString &filter() const { return m_filter; }
    const QString &search() const { return m_search; }
    const QSet<QString> &selected() const { return m_selected; }
    bool selectMode() const { return m_selectMode; }
    // True in either case: the mode was entered with nothing picked yet, or one id is in the set
    // while the mode flag is off.
    bool selecting() const { return m_selectMode || !m_selected.isEmpty(); }
    bool showingCategories() const { return m_showCategories; }
    Layout layoutKind() const { return m_layout; }
    // Returned by value; QList shares its data until one side changes, so this is cheap and the
    // caller's list stays as it was when the page replaces its own.
    QList<Product> shown() const { return m_shown; }
    StorageBanner *banner() const { return m_banner; }
    CategoryList *categoryList() const { return m_categoryList; }
    ProductList *productList() const { return m_productList; }
    SelectionBar *selectionBar() const { return m_bar; }
    SegmentedChoice *segments() const { return m_segments; }
    QPushButton *checkButton() const { return m_check; }
    CountBadge *newCodesBadge() const { return m_newCodes; }
    QPushButton *csvButton() const { return m_csv; }
    QMenu *csvMenu() const { return m_csvMenu; }
    QPushButton *newProductButton() const { return m_new; }
    AsyncValueView *stateView() const { return m_state; }
    QWidget *actions() const { return m_actions; }

    // What the user does on the page.
    void selectCategory(const QString &id);
    void setSearch(const QString &query);
    void toggle(const QString &id);
    void toggleAllShown();
    void enterSelectMode();
    void clearSelection();
    void showCategories(bool on);
    QCoro::Task<> checkCodes();
    QCoro::Task<> addStarters();
    QCoro::Task<> setOnTill(bool onTill);
    QCoro::Task<> deleteSelected();
    QCoro::Task<> openNewProduct();
    QCoro::Task<> openBulkCode();
    QCoro::Task<> openBulkCategory();
    // The selected products of the catalogue, in catalogue order.
    QList<Product> picked() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();
    void arrange();
    void runCsv(int which);

    // Held by reference, so the services have to outlive the page.
    AppServices &m_services;
    QString m_filter;
    QString m_search;
    bool m_checking = false;
    bool m_showCategories = false;
    QSet<QString> m_selected;
    bool m_selectMode = false;
    // Wide is also the starting value, so it cannot by itself tell a page laid out wide from one
    // not laid out yet.
    Layout m_layout = Layout::wide;
    bool m_arranged = false;

    QList<Product> m_products;
    ProductSearchIndex m_index;
    bool m_productsKnown = false;
    bool m_catalogueChanged = false;
    QList<ProductCategory> m_categories;
    QList<Product> m_shown;
    bool m_connected = false;
    qsizetype m_newCodeCount = 0;
    qsizetype m_starterCount = 0;
    // Members are destroyed in reverse order, so the subscriptions go before the state declared
    // above them; keep them below the data their callbacks may touch.
    std::vector<Subscription> m_watches;

    // None of these pointers has an initialiser, so the constructor has to set them before a
    // resize, language or theme handler reads one.
    AsyncValueView *m_state;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    StorageBanner *m_banner;
    QWidget *m_actions;
    QBoxLayout *m_actionsLayout;
    QPushButton *m_check;
    CountBadge *m_newCodes;
    QPushButton *m_csv;
    QMenu *m_csvMenu;
    QAction *m_requestCodes;
    QPushButton *m_new;
    CategoryList *m_categoryList;
    ProductList *m_productList;
    SelectionBar *m_bar;
    SegmentedChoice *m_segments;
    QWidget *m_top;
    QBoxLayout *m_topLayout;
    QWidget *m_panels;
    QScrollArea *m_scroll;
    QWidget *m_scrollBody;
    QVBoxLayout *m_scrollLayout;
};

} // namespace ravlo
