/*
 * Lets the user create or change one product category in a form. A caller awaits
 * showCategoryEditor and receives the saved id or nothing. CategoryEditor holds the state of the
 * form: the category being edited, the product selection, the search text and the flags for saving
 * and for showing problems. ColourSwatch is the button for one colour, and CategoryProductsModel
 * presents products to a Qt list view. The editor's constructor also takes a callback that
 * receives an id string.
 */
#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;

namespace ravlo {

class AppServices;
class FormModal;
class SelectField;
class StorageNote;
class SyncedTextField;

// Opens the editor of one category (a new one, under the parent when given); the id of the saved
// category, none when it was closed otherwise.
QCoro::Task<std::optional<QString>> showCategoryEditor(QWidget *context, AppServices &services,
                                                       std::optional<ProductCategory> category = std::nullopt,
                                                       std::optional<QString> parentId = std::nullopt);

// A round colour swatch, ringed and ticked when it is the category's colour.
class ColourSwatch final : public QAbstractButton
{
    Q_OBJECT
public:
    ColourSwatch(std::uint32_t colour, QWidget *parent = nullptr);
    std::uint32_t colour() const { return m_colour; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::uint32_t m_colour;
};

// A tick box state of the editors' "select all" rows.
enum class TickState { none, some, all };

// The products offered to a category: name, the other category's chip, and the tick.
class CategoryProductsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    // Counting starts one above Qt::UserRole, the first value Qt leaves to applications, so these
    // cannot clash with built-in roles such as Qt::DisplayRole: ticked is 257, chipText 258 and
    // chipColour 259.
    enum Role { ticked = Qt::UserRole + 1, chipText, chipColour };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<Product> products, QSet<QString> selected, const CategoryTree &tree, const QString &categoryId);
    // The list is flat: a valid parent is itself a row and has no children, so it gets 0, and only
    // the invalid root index gets the number of products.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_products.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    // Returns a reference into m_products, good only until that list next changes; row must lie
    // from 0 to rowCount() - 1.
    const Product &product(int row) const { return m_products.at(row); }

private:
    QList<Product> m_products;
    QSet<QString> m_selected;
    CategoryTree m_tree;
    QString m_categoryId;
};

// The body of the category editor: a working copy of the category and the products to put in it,
// written only by Save.
class CategoryEditor final : public ThemedWidget
{
    Q_OBJECT
public:
    CategoryEditor(AppServices &services, std::optional<ProductCategory> category, std::optional<QString> parentId,
                   std::function<void(QString)> done, QWidget *parent = nullptr);
    ~CategoryEditor() override;

    FormModal *makeModal();

    const ProductCategory &category() const { return m_category; }
    bool isNew() const { return m_isNew; }
    // No value and an empty set are two different answers, so test the optional before reading the
    // set.
    const std::optional<QSet<QString>> &selection() const { return m_selection; }
    QString title() const;
    QList<Product> shown() const;
    TickState tickState() const;
    QString selectAllTitle() const;
    QString selectedLine() const;

    QCoro::Task<> save();
    QCoro::Task<> remove();
    void chooseParent(const QString &parentId);
    void setColour(std::uint32_t colour);
    void setSearch(const QString &text);
    void toggle(const QString &productId);
    void toggleShown();

    SyncedTextField *nameField() const { return m_name; }
    SyncedTextField *arabicField() const { return m_arabic; }
    SelectField *parentField() const { return m_parent; }
    QList<ColourSwatch *> swatches() const { return m_swatches; }
    QWidget *productsBox() const { return m_productsBox; }
    SyncedTextField *searchField() const { return m_search; }
    QPushButton *selectAllTile() const { return m_selectAll; }
    QListView *productList() const { return m_list; }
    StorageNote *storageNote() const { return m_note; }
    // Null for as long as no button has been made, because m_delete starts as nullptr: test it
    // before use.
    QPushButton *deleteButton() const { return m_delete; }
    FormModal *modal() const { return m_modal; }

protected:
    void showEvent(QShowEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    void refresh();
    bool named() const;

    // Held by reference, so the services must outlive the editor.
    AppServices &m_services;
    ProductCategory m_category;
    bool m_isNew;
    bool m_focused = false;
    std::optional<QSet<QString>> m_selection;
    QString m_query;
    bool m_showProblems = false;
    bool m_saving = false;
    QList<Product> m_products;
    QList<ProductCategory> m_categories;
    std::function<void(QString)> m_done;
    std::vector<Subscription> m_watches;
    // A QPointer turns null by itself when the modal is destroyed, so modal() can return null and
    // its result should not be kept for later.
    QPointer<FormModal> m_modal;

    // Unlike m_delete, the plain widget pointers from here on have no initial value, so the
    // constructor must set them before anything reads them.
    SyncedTextField *m_name;
    SyncedTextField *m_arabic;
    SelectField *m_parent;
    QLabel *m_colourHeading;
    QList<ColourSwatch *> m_swatches;
    QWidget *m_productsSection;
    QLabel *m_productsHeading;
    QLabel *m_productsLine;
    QWidget *m_productsBox;
    SyncedTextField *m_search;
    QPushButton *m_selectAll;
    QListView *m_list;
    CategoryProductsModel *m_model;
    StorageNote *m_note;
    QPushButton *m_delete = nullptr;
};

} // namespace ravlo
