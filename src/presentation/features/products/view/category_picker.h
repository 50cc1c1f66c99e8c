#pragma once

#include "domain/receipts/catalog.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ravlo {

class AppServices;
class LineFlowLayout;

// One choice of the category picker: a pill with the category's colour and name, outlined in the
// accent and ticked when it is the one chosen.
class CategoryOption final : public QAbstractButton
{
    Q_OBJECT
public:
    CategoryOption(std::optional<QString> id, QString name, QColor colour, bool highlighted, QWidget *parent = nullptr);
    const std::optional<QString> &id() const { return m_id; }
    bool highlighted() const { return m_highlighted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont nameFont() const;

    std::optional<QString> m_id;
    QColor m_colour;
    bool m_highlighted;
};

// Puts a product into a main category, one of its subcategories or none, and makes a category on
// the way. Shows what it is given; a choice goes to the owner, which hands it back.
class CategoryPicker final : public ThemedWidget
{
    Q_OBJECT
public:
    using Choose = std::function<void(std::optional<QString>)>;

    CategoryPicker(AppServices &services, Choose choose, QWidget *parent = nullptr);
    // Undecided: the products have no single category, so "Not categorized" is not highlighted.
    void setState(const QList<ProductCategory> &categories, const std::optional<QString> &chosen, bool undecided);

    // What it shows, for its tests.
    QList<CategoryOption *> mainOptions() const { return m_mainOptions; }
    QList<CategoryOption *> subOptions() const { return m_subOptions; }
    QPushButton *newCategoryButton() const { return m_newMain; }
    QPushButton *newSubButton() const { return m_newSub; }
    QLabel *subHeading() const { return m_subHeading; }

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void rebuild();
    void clearRow(QList<CategoryOption *> &options);
    void createCategory(std::optional<QString> parentId);

    AppServices &m_services;
    Choose m_choose;
    QList<ProductCategory> m_categories;
    std::optional<QString> m_chosen;
    bool m_undecided = false;
    std::optional<ProductCategory> m_main;
    LineFlowLayout *m_mainRow;
    LineFlowLayout *m_subRow;
    QWidget *m_subBox;
    QLabel *m_subHeading;
    QPushButton *m_newMain;
    QPushButton *m_newSub;
    QList<CategoryOption *> m_mainOptions;
    QList<CategoryOption *> m_subOptions;
};

} // namespace ravlo
