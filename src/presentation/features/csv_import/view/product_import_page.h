#pragma once

#include "domain/entities/code_tables.h"
#include "domain/transfer/product_csv.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;

namespace ravlo {

class CodePickerField;
class ImportPreviewPage;
class SegmentedChoice;

// Reads the picked file for given code choices; called on a worker thread with its own copies.
using ProductReadFunction = std::function<ProductCsvImport(const ProductCodeChoices &)>;

// The item codes panel of the product import: how products without a code get one, and the shared
// code when they all get the same.
class CodesPanel final : public ThemedWidget
{
    Q_OBJECT
public:
    CodesPanel(std::optional<QString> ownRin, QList<CodeEntry> options, QWidget *parent = nullptr);

    // missing: products without a code in the file; firstMade: the first made code, if any.
    void setState(int missing, QString firstMade, const ProductCodeChoices &choices);
    SegmentedChoice *policy() const { return m_policy; }
    CodePickerField *sharedField() const { return m_shared; }
    QString explanation() const;
    QString missingText() const;

Q_SIGNALS:
    void chosen(const ProductCodeChoices &choices);

protected:
    void paintEvent(QPaintEvent *event) override;
    void refreshTheme() override;
    void retranslate() override;

private:
    void sync();

    std::optional<QString> m_ownRin;
    int m_missing = 0;
    QString m_firstMade;
    ProductCodeChoices m_choices;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_missingText;
    SegmentedChoice *m_policy;
    QLabel *m_explanation;
    CodePickerField *m_shared;
    QLabel *m_hint;
};

// The answer of the code dialog: a code (empty: no code), or the undo of the product's change.
struct CodeAnswer
{
    QString code;
    bool undo = false;
};

QCoro::Task<std::optional<CodeAnswer>> showCodeDialog(QPointer<QWidget> view, QString name, QString code, bool changed,
                                                      QList<CodeEntry> options);

// The preview of a product import with its codes panel. Every choice reads the file again on a
// worker; the newest choice wins and the last result stays shown under a thin bar meanwhile.
// Confirming waits for the current choice's result, so the import given is the one of the choices
// shown.
class ProductImportPage final : public ThemedWidget
{
    Q_OBJECT
public:
    ProductImportPage(QString fileName, std::function<QString(const AppLocalizations &)> note, ProductReadFunction read,
                      ProductCsvImport first, std::optional<QString> ownRin, QList<ProductCategory> categories,
                      QList<CodeEntry> options, QWidget *parent = nullptr);

    static ProductCodeChoices initialChoices(const std::optional<QString> &ownRin);

    const ProductCodeChoices &choices() const { return m_choices; }
    const ProductCsvImport &result() const { return m_result; }
    bool reading() const { return m_shown != m_requested; }
    ImportPreviewPage *preview() const { return m_preview; }
    CodesPanel *panel() const { return m_panel; }
    // Stores the choices and reads the file for them.
    void choose(ProductCodeChoices choices);
    // Opens the code dialog of the product on `line` and applies its answer.
    QCoro::Task<> changeCode(int line);
    void confirm();

Q_SIGNALS:
    // The import of the choices shown, once confirmed.
    void accepted(const ProductCsvImport &import);

private:
    void showResult(ProductCsvImport result);
    void syncPanel();
    void apply();

    QString m_fileName;
    std::function<QString(const AppLocalizations &)> m_note;
    ProductReadFunction m_read;
    std::optional<QString> m_ownRin;
    QList<ProductCategory> m_categories;
    QList<CodeEntry> m_options;
    ProductCodeChoices m_choices;
    ProductCsvImport m_result;
    int m_requested = 0;
    int m_shown = 0;
    bool m_confirmPending = false;
    CodesPanel *m_panel;
    ImportPreviewPage *m_preview;
};

// Reads the file once for the first choices on a worker, then shows the page over the window; the
// import confirmed, or none when the user leaves.
QCoro::Task<std::optional<ProductCsvImport>> showProductImport(QPointer<QWidget> view, QString fileName,
                                                               std::function<QString(const AppLocalizations &)> note,
                                                               ProductReadFunction read, std::optional<QString> ownRin,
                                                               QList<ProductCategory> categories, QList<CodeEntry> options);

// Runs the read on a worker thread.
QCoro::Task<ProductCsvImport> readOnWorker(ProductReadFunction read, ProductCodeChoices choices);

} // namespace ravlo
