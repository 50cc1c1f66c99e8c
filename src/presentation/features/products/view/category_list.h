#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class CataloguePanel;
class CountBadge;

// One row of the category list: handle, swatch, name, count and edit button.
class CategoryRow final : public ThemedWidget
{
    Q_OBJECT
public:
    struct Facts
    {
        QString id;
        QString name;
        qsizetype count = 0;
        std::optional<QColor> colour;
        bool sub = false;
        bool draggable = false;
        bool editable = false;
        bool warn = false;
    };
    CategoryRow(Facts facts, bool selected, QWidget *parent = nullptr);
    const Facts &facts() const { return m_facts; }
    bool selected() const { return m_selected; }
    CountBadge *badge() const { return m_badge; }
    QLabel *handle() const { return m_handle; }
    QToolButton *editButton() const { return m_edit; }

Q_SIGNALS:
    void tapped();
    void editRequested();
    // The handle was let go at this point of the screen.
    void dropped(QPoint globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;

private:
    QRect tapArea() const;

    Facts m_facts;
    bool m_selected;
    QLabel *m_handle = nullptr;
    QLabel *m_name;
    CountBadge *m_badge;
    QToolButton *m_edit = nullptr;
};

// The category panel of the products page: the tree with product counts, the filter's row
// highlighted, and the till order set by dragging handles (mains among mains, subcategories
// within their main). A drop shows the new order at once; the saves run one after another.
class CategoryList final : public ThemedWidget
{
    Q_OBJECT
public:
    CategoryList(AppServices &services, std::function<void(QString)> onSelect, QWidget *parent = nullptr);
    ~CategoryList() override;

    void setData(const QList<ProductCategory> &categories, const QList<Product> &products, const QString &selected);
    void setShrink(bool shrink);

    // What it shows, for its tests.
    QList<CategoryRow *> rows() const { return m_rows; }
    CategoryRow *row(const QString &id) const;
    QLabel *hint() const { return m_hint; }
    QPushButton *addSubButton() const { return m_addSub; }
    CataloguePanel *panel() const { return m_panel; }
    // A drop of the main at `from` before the main row `insertBefore` (0 to count), or of a
    // subcategory within its main.
    void dropMain(int from, int insertBefore);
    void dropSub(const QString &mainId, int from, int insertBefore);
    // Saves started and not ended yet.
    int pendingSaves() const { return m_pending; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    QList<ProductCategory> shownCategories() const;
    void rebuild();
    void reorder(QStringList ids, int from, int to);
    void dropRow(CategoryRow *row, QPoint globalPos);
    QCoro::Task<> save(std::shared_ptr<QCoro::Task<>> before, QStringList ids);

    AppServices &m_services;
    std::function<void(QString)> m_onSelect;
    QList<ProductCategory> m_categories;
    QList<Product> m_products;
    QString m_selected;
    // The order shown while saves are on their way: the categories as dropped.
    std::optional<QList<ProductCategory>> m_override;
    int m_pending = 0;
    std::shared_ptr<QCoro::Task<>> m_lastSave;
    QLabel *m_title;
    QPushButton *m_new;
    QWidget *m_body;
    QVBoxLayout *m_rowsLayout;
    QScrollArea *m_scroll;
    QLabel *m_hint;
    QWidget *m_foot;
    CataloguePanel *m_panel;
    QPushButton *m_addSub = nullptr;
    QList<CategoryRow *> m_rows;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ravlo
