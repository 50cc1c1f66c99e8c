/*
 * Shows a product file before it is imported and lets the user decide which item code each product
 * gets. CodesPanel proposes a rule for the products without a code and showCodeDialog sets the
 * code of a single line; both end in ProductImportPage::choose, which reads the table again on a
 * worker thread. A running number ties each read to its choice, so a late result can't replace a
 * newer one. showProductImport does the first read, opens the page around it and hands back the
 * accepted result, or none when the page is closed without one.
 */
#include "presentation/features/csv_import/view/product_import_page.h"

#include "core/logging/logger.h"
#include "domain/transfer/csv_transfer.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/features/csv_import/view/full_window_page.h"
#include "presentation/features/csv_import/view/import_preview_page.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/segmented_choice.h"

#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>

namespace ravlo {

namespace {

constexpr Tx pageTitle{u"Import products", u"استيراد المنتجات"};
constexpr Tx panelTitle{u"Item codes", u"أكواد الأصناف"};
constexpr Tx newCodes{u"New codes", u"أكواد جديدة"};
constexpr Tx oneCode{u"One code", u"كود واحد"};
constexpr Tx noCode{u"No code", u"بدون كود"};
constexpr Tx makeWithoutRin{u"New codes need your registration number (Settings → Issuer profile).",
                            u"الأكواد الجديدة تحتاج رقم التسجيل الضريبي (الإعدادات ← ملف المُصدِر)."};
constexpr Tx sharedExplained{u"They all get the code you choose: one of your approved codes, or any EGS or GS1 code. "
                             u"Each keeps an internal code of its own.",
                             u"تأخذ كلها الكود الذي تختاره: أحد أكوادك المعتمدة، أو أي كود EGS أو GS1. ويبقى لكلٍّ منها "
                             u"كود داخلي خاص به."};
constexpr Tx noneExplained{u"They're imported without an item code: give each its code later, in Products & "
                           u"categories. Until then the till asks for one when it's sold.",
                           u"تُستورد بلا كود صنف: أضف كود كلٍّ منها لاحقًا من المنتجات والفئات، وحتى ذلك الحين تطلبه "
                           u"شاشة البيع عند بيعه."};
constexpr Tx itemCodeLabel{u"Item code", u"كود الصنف"};
constexpr Tx requiredFieldText{u"Required", u"مطلوب"};
constexpr Tx codeHint{u"One of your approved codes, or an EGS (EG-…) or GS1 code",
                      u"أحد أكوادك المعتمدة، أو كود EGS \u200F(EG-…) أو GS1"};
constexpr Tx allHaveCodes{u"Every product in the file has its item code.", u"لكل منتج في الملف كود صنفه."};
constexpr Tx tapToChange{u"To give one product another code, tap its code under its name.",
                         u"لتغيير كود منتج واحد، اضغط كوده تحت اسمه."};
constexpr Tx noItemCode{u"No item code", u"بدون كود صنف"};
constexpr Tx changeTip{u"Change the item code", u"تغيير كود الصنف"};
constexpr Tx changedMark{u"Changed", u"معدَّل"};
constexpr Tx dialogTitle{u"Item code of ", u"كود صنف "};
constexpr Tx undoChange{u"Undo the change", u"التراجع عن التغيير"};
constexpr Tx useCode{u"Use this code", u"استخدم هذا الكود"};
constexpr Tx newWord{u"New", u"جديد"};
constexpr Tx updateWord{u"Update", u"تحديث"};
constexpr Tx productLineWord{u"Line ", u"السطر "};

// The example code is wrapped to run left to right in the Arabic text only, where its parts would
// otherwise be reordered around the hyphens.
QString makeExplained(const AppLocalizations &l10n, const QString &example)
{
    return l10n.isEnglish()
               ? QStringLiteral("Each gets an EGS code of its own: ") + example +
                     QStringLiteral(" and on, or EG-…-<its internal code> when the file gives one. Request them from ETA "
                                    "before selling them.")
               : QStringLiteral("يأخذ كلٌّ منها كود EGS خاصًا به: ") + Formats::ltr(example) +
                     QStringLiteral(" وما بعده، أو كودًا من كوده الداخلي إن كان له كود داخلي في الملف. اطلب اعتمادها من "
                                    "المصلحة قبل البيع بها.");
}

QString productName(const ImportedProduct &imported, const AppLocalizations &l10n)
{
    const QString name = imported.product.name(l10n.localeName()).trimmed();
    if (!name.isEmpty())
        return name;
    if (!imported.product.itemCode.trimmed().isEmpty())
        return imported.product.itemCode;
    return productLineWord.text(l10n) + QString::number(imported.line);
}

// Shows two levels at most: a category "Juice" under "Drinks" gives "Drinks › Juice". No id, or an
// id that isn't in the list, gives an empty string, which the caller drops.
QString categoryPath(const std::optional<QString> &id, const QList<ProductCategory> &categories, const QString &language)
{
    if (!id)
        return {};
    // Returns a pointer into the caller's list, valid as long as that list isn't changed, or null
    // when the id isn't there.
    const auto find = [&categories](const QString &wanted) -> const ProductCategory * {
        for (const ProductCategory &category : categories)
            if (category.id == wanted)
                return &category;
        return nullptr;
    };
    const ProductCategory *category = find(*id);
    if (!category)
        return {};
    // A parent id that isn't found is not an error: control falls through to the category's own
    // name.
    if (category->parentId)
        if (const ProductCategory *main = find(*category->parentId))
            return main->name(language) + QStringLiteral(" › ") + category->name(language);
    return category->name(language);
}

} // namespace

// ---------------------------------------------------------------------------------------------

CodesPanel::CodesPanel(std::optional<QString> ownRin, QList<CodeEntry> options, QWidget *parent)
    : ThemedWidget(parent), m_ownRin(std::move(ownRin))
{
    setObjectName(QStringLiteral("codesPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    header->addWidget(m_icon);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    m_missingText = new QLabel(this);
    m_missingText->setObjectName(QStringLiteral("missingText"));
    m_missingText->setTextFormat(Qt::PlainText);
    m_missingText->setWordWrap(true);
    column->addWidget(m_missingText);
    // Starts without segments. They depend on the language and the registration number, and sync()
    // fills them in.
    m_policy = new SegmentedChoice({}, this);
    m_policy->setObjectName(QStringLiteral("missingPolicy"));
    column->addWidget(m_policy);
    m_explanation = new QLabel(this);
    m_explanation->setObjectName(QStringLiteral("policyExplanation"));
    // The explanation can contain a code built from the file's data. As plain text, characters
    // such as < are shown as they are and not read as markup.
    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setWordWrap(true);
    column->addWidget(m_explanation);
    m_shared = new CodePickerField(QString(), std::move(options), QString(), this);
    m_shared->setObjectName(QStringLiteral("sharedCode"));
    column->addWidget(m_shared);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("tapHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);

    // The panel proposes and doesn't decide: it emits a changed copy, and m_choices is updated
    // when the owner calls setState(). The comparison stops a signal that carries the current
    // value from starting another read.
    connect(m_policy, &SegmentedChoice::changed, this, [this](const QVariant &value) {
        ProductCodeChoices next = m_choices;
        next.missing = value.value<MissingCodes>();
        if (next != m_choices)
            Q_EMIT chosen(next);
    });
    // When sync() writes the code into the field, m_choices already holds it, so an echo of that
    // write ends here and can't loop.
    connect(m_shared, &CodePickerField::changed, this, [this](const QString &code) {
        if (code == m_choices.shared)
            return;
        ProductCodeChoices next = m_choices;
        next.shared = code;
        Q_EMIT chosen(next);
    });
    // Both calls touch the widgets created above, and retranslate() ends in sync(), so they have
    // to stay last.
    refreshTheme();
    retranslate();
}

// The three values change together before sync() runs. Otherwise the panel could explain one rule
// with the count of another.
void CodesPanel::setState(int missing, QString firstMade, const ProductCodeChoices &choices)
{
    m_missing = missing;
    m_firstMade = std::move(firstMade);
    m_choices = choices;
    sync();
}

// isVisibleTo() tells whether the label would be seen if the panel itself were shown, so the
// answer is also right before the page is on screen.
QString CodesPanel::explanation() const { return m_explanation->isVisibleTo(this) ? m_explanation->text() : QString(); }

QString CodesPanel::missingText() const { return m_missingText->text(); }

// Derives the panel's whole state from the missing count, the first made code, the choices and the
// language, so it can be called again at any time.
void CodesPanel::sync()
{
    const AppLocalizations &l10n = activeL10n();
    const bool some = m_missing > 0;
    m_missingText->setText(some ? l10n.productCodesMissing(m_missing) : allHaveCodes.text(l10n));
    m_policy->setVisible(some);
    m_explanation->setVisible(some);
    const bool shared = some && m_choices.missing == MissingCodes::shared;
    m_shared->setVisible(shared);
    // Everything below belongs to widgets that were just hidden. Their old content stays until a
    // product without a code turns up again.
    if (!some)
        return;
    // The last argument follows whether a registration number is known, since new codes can't be
    // made without one.
    m_policy->setSegments({ChoiceSegment::of(MissingCodes::make, newCodes.text(l10n), std::nullopt, std::nullopt,
                                             m_ownRin.has_value()),
                           ChoiceSegment::of(MissingCodes::shared, oneCode.text(l10n)),
                           ChoiceSegment::of(MissingCodes::none, noCode.text(l10n))});
    m_policy->select(m_choices.missing);
    QString text;
    switch (m_choices.missing) {
    case MissingCodes::make:
        // The first code really made serves as the example. Until a read has made one, as right
        // after switching to this rule, a sample is put together: a registration number of
        // 123456789 gives "EG-123456789-1001". The number is dereferenced only on the branch where
        // it exists.
        text = !m_ownRin ? makeWithoutRin.text(l10n)
                         : makeExplained(l10n, m_firstMade.isEmpty()
                                                   ? QStringLiteral("EG-") + *m_ownRin + QStringLiteral("-1001")
                                                   : m_firstMade);
        break;
    case MissingCodes::shared: text = sharedExplained.text(l10n); break;
    case MissingCodes::none: text = noneExplained.text(l10n); break;
    }
    m_explanation->setText(text);
    // While the user types, the field already holds the text that comes back through the choices.
    // Writing it again would interfere with the typing.
    if (m_shared->text() != m_choices.shared)
        m_shared->setValue(m_choices.shared);
    // A blank or all-space code marks the field as required. It doesn't hold back the read, which
    // runs with whatever the choices say.
    m_shared->setError(m_choices.shared.trimmed().isEmpty() ? std::optional<QString>(requiredFieldText.text(l10n)) : std::nullopt);
}

void CodesPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tokens().line, 1));
    p.setBrush(tokens().surface);
    // Moving the edges in by half a pixel puts the one-pixel pen on pixel centres. A panel 300
    // wide draws its border from 0.5 to 299.5, sharp and not cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void CodesPanel::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    // The pixmap has the theme's colour baked in, so it must be made again here. The frame is
    // painted from the tokens, which is why update() follows.
    m_icon->setPixmap(themedIcon(IconSubject::qrCode, theme.tokens.inkSoft).pixmap(20, 20));
    styleLabel(m_title, theme.font(TextRole::titleSmall), theme.tokens.ink);
    styleLabel(m_missingText, theme.font(TextRole::bodyMedium), theme.tokens.ink);
    styleLabel(m_explanation, theme.font(TextRole::bodySmall), theme.tokens.inkSoft);
    styleLabel(m_hint, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    update();
}

void CodesPanel::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_title->setText(panelTitle.text(l10n));
    m_hint->setText(tapToChange.text(l10n));
    m_shared->setLabel(itemCodeLabel.text(l10n));
    m_shared->setHint(codeHint.text(l10n));
    m_policy->setSemanticLabel(panelTitle.text(l10n));
    // Has to run here as well, because the count, the segments and the explanation are translated
    // in sync() and nowhere else.
    sync();
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<std::optional<CodeAnswer>> showCodeDialog(QPointer<QWidget> view, QString name, QString code, bool changed,
                                                      QList<CodeEntry> options)
{
    // The answer has four forms: a code with undo false sets that code, an empty code with undo
    // false means no item code, undo true takes the change back, and no answer means the dialog
    // was closed.
    if (!view)
        co_return std::nullopt;
    const AppLocalizations &l10n = activeL10n();
    // Shared by the handlers, which run long after the builder lambda has returned. It starts with
    // the current code, so the primary button works at once when there is one.
    auto typed = std::make_shared<QString>(code);
    auto opening = showFormModal<CodeAnswer>(view.data(), [&](std::function<void(CodeAnswer)> close) {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto *field = new CodePickerField(code, options, itemCodeLabel.text(l10n), body);
        field->setObjectName(QStringLiteral("dialogCode"));
        field->setHint(codeHint.text(l10n));
        field->setFixedWidth(460);
        column->addWidget(field);
        auto *secondary = new QWidget;
        auto *row = new QHBoxLayout(secondary);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // Undo makes sense only for a line that has a change of its own, so other lines don't get
        // the button.
        if (changed) {
            auto *undo = new QPushButton(undoChange.text(l10n), secondary);
            undo->setObjectName(QStringLiteral("undoChange"));
            undo->setProperty("variant", QStringLiteral("text"));
            // A push button inside a dialog can become the default one, and Enter in the code
            // field would then press it.
            undo->setAutoDefault(false);
            QObject::connect(undo, &QPushButton::clicked, undo, [close] { close({QString(), true}); });
            row->addWidget(undo);
        }
        auto *none = new QPushButton(noCode.text(l10n), secondary);
        none->setObjectName(QStringLiteral("noCode"));
        none->setProperty("variant", QStringLiteral("text"));
        none->setAutoDefault(false);
        QObject::connect(none, &QPushButton::clicked, none, [close] { close({QString(), false}); });
        row->addWidget(none);
        auto *modal = new FormModal(dialogTitle.text(l10n) + Formats::isolate(name), body, useCode.text(l10n), {}, nullptr,
                                    secondary, 560);
        modal->setObjectName(QStringLiteral("codeDialog"));
        QPointer<FormModal> held = modal;
        const auto sync = [held, typed] {
            if (held)
                held->primaryButton()->setEnabled(!typed->trimmed().isEmpty());
        };
        // The modal is the context object, so the connection ends with it.
        QObject::connect(field, &CodePickerField::changed, modal, [typed, sync](const QString &text) {
            *typed = text;
            sync();
        });
        modal->setOnPrimary([typed, close] {
            // Tested again here, so that a blank code can't be returned even if the action is
            // reached without the button's enabled state. The code is trimmed before it goes out.
            if (!typed->trimmed().isEmpty())
                close({typed->trimmed(), false});
        });
        // Sets the button's first state: no change signal has come yet, and the line may have no
        // code.
        sync();
        return modal;
    });
    auto answer = co_await opening;
    co_return answer;
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<ProductCsvImport> readOnWorker(ProductReadFunction read, ProductCodeChoices choices)
{
    // A QPromise can be moved but not copied. Behind a shared pointer the task can hold it, and it
    // stays alive even if the waiting coroutine is gone before the read ends.
    auto promise = std::make_shared<QPromise<ProductCsvImport>>();
    QFuture<ProductCsvImport> future = promise->future();
    promise->start();
    // The worker gets its own read function and choices, so changes made on the page during the
    // read don't reach it.
    QThreadPool::globalInstance()->start([promise, read = std::move(read), choices = std::move(choices)] {
        try {
            promise->addResult(read(choices));
        } catch (...) {
            // Carries the exception over to the waiting side, where it is thrown again at the
            // co_await. Left uncaught in the pool's thread, it would end the program.
            promise->setException(std::current_exception());
        }
        // Needed after a result as well as after an exception, since a future that is never
        // finished would leave its waiter suspended for good.
        promise->finish();
    });
    ProductCsvImport result = co_await future;
    co_return result;
}

namespace {

// One read for the page; applied only while the page exists.
QCoro::Task<> readFor(QPointer<ProductImportPage> page, ProductReadFunction read, ProductCodeChoices choices,
                      std::function<void(ProductCsvImport)> done)
{
    auto reading = readOnWorker(std::move(read), std::move(choices));
    ProductCsvImport result = co_await reading;
    if (page)
        done(std::move(result));
}

} // namespace

// Static, because showProductImport needs the same choices for the read it does before the page
// exists. If the two differed, the page would open with a list that doesn't match its panel.
ProductCodeChoices ProductImportPage::initialChoices(const std::optional<QString> &ownRin)
{
    ProductCodeChoices choices;
    choices.missing = ownRin ? MissingCodes::make : MissingCodes::none;
    return choices;
}

ProductImportPage::ProductImportPage(QString fileName, std::function<QString(const AppLocalizations &)> note,
                                     ProductReadFunction read, ProductCsvImport first, std::optional<QString> ownRin,
                                     QList<ProductCategory> categories, QList<CodeEntry> options, QWidget *parent)
    : ThemedWidget(parent), m_fileName(std::move(fileName)), m_note(std::move(note)), m_read(std::move(read)),
      m_ownRin(std::move(ownRin)), m_categories(std::move(categories)), m_options(std::move(options)),
      m_choices(initialChoices(m_ownRin)), m_result(std::move(first))
{
    // `first` must have been read with initialChoices() for the same registration number. The
    // initializer of m_choices uses m_ownRin, so that member has to be declared before it.
    setObjectName(QStringLiteral("productImport"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_panel = new CodesPanel(m_ownRin, m_options);
    // Called again on each rebuild, and it reads m_result and m_choices afresh each time.
    // Replacing those members and rebuilding is all it takes to update the list.
    m_preview = new ImportPreviewPage(
        [this](const AppLocalizations &l10n) {
            ImportPreviewContent content;
            content.title = pageTitle.text(l10n);
            content.fileName = m_fileName;
            content.fileProblems = m_result.problems;
            content.columns = columnsByKey(ProductCsv::columns(9));
            content.note = m_note(l10n);
            const int ready = int(m_result.ready().size());
            if (ready > 0)
                content.confirmLabel = l10n.importProductsAction(ready);
            // Categories that the file itself brings are not in the catalogue yet. Without them,
            // products placed in a new category would show no path.
            QList<ProductCategory> known = m_categories;
            known.append(m_result.categories);
            const QString language = l10n.localeName();
            for (const ImportedProduct &imported : std::as_const(m_result.products)) {
                QStringList parts{(imported.isNew ? newWord : updateWord).text(l10n)};
                parts.append(categoryPath(imported.product.categoryId, known, language));
                if (imported.product.unitPrice)
                    parts.append(Formats::ltr(Formats::moneyAmount(*imported.product.unitPrice)));
                if (!imported.product.variants.isEmpty())
                    parts.append(l10n.variantsCount(imported.product.variants.size()));
                // An unknown or missing category left an empty string. Removing it keeps the
                // joined line free of gaps: "New", "" and a price become two parts.
                parts.removeAll(QString());
                PreviewTrailing trailing;
                const QString code = imported.product.itemCode.trimmed();
                trailing.text = code.isEmpty() ? noItemCode.text(l10n) : code;
                trailing.mono = !code.isEmpty();
                trailing.warning = code.isEmpty();
                // Overrides are keyed by the line in the file, so the mark survives a new read. A
                // product set to no code is marked too, since that choice is also stored as an
                // override.
                trailing.mark = m_choices.overrides.contains(imported.line) ? changedMark.text(l10n) : QString();
                trailing.tooltip = changeTip.text(l10n);
                const int line = imported.line;
                QPointer<ProductImportPage> self = this;
                // Keeps the line number and not the product, because a later read replaces the
                // list that the product lives in.
                trailing.activate = [self, line] {
                    if (self)
                        detach(self->changeCode(line), Logger::get(u"Transfer"));
                };
                content.items.append(
                    {PreviewItem{productName(imported, l10n), Formats::join(parts), imported.line, imported.problems, false},
                     trailing});
            }
            return content;
        },
        m_panel, this);
    column->addWidget(m_preview);
    setFocusProxy(m_preview);
    connect(m_panel, &CodesPanel::chosen, this, &ProductImportPage::choose);
    connect(m_preview, &ImportPreviewPage::confirmed, this, &ProductImportPage::confirm);
    // The first result is already in m_result, so the page is filled here without a read.
    apply();
}

// Both the panel and the code dialog change the choices through here. If a second choice comes
// during the first read, m_requested is 2 when result 1 arrives, so that result is dropped and
// result 2 is shown.
void ProductImportPage::choose(ProductCodeChoices choices)
{
    m_choices = std::move(choices);
    const int generation = ++m_requested;
    // Stays busy until showResult() runs. A dropped result doesn't clear it, because the newer
    // read is still under way.
    m_preview->setBusy(true);
    QPointer<ProductImportPage> self = this;
    // The task isn't awaited: QCoro starts it at once, and it goes on by itself while this method
    // returns.
    readFor(this, m_read, m_choices, [self, generation](ProductCsvImport result) {
        // A newer choice is on its way: this one's result is never shown.
        if (!self || generation != self->m_requested)
            return;
        // Notes which choice the list now belongs to, and does so before showResult(), which acts
        // on the page as up to date.
        self->m_shown = generation;
        self->showResult(std::move(result));
    });
    // The panel shows the choice at once; the list follows with the read, whose building for
    // thousands of products would cost every keystroke in the shared code field.
    syncPanel();
}

void ProductImportPage::showResult(ProductCsvImport result)
{
    m_result = std::move(result);
    m_preview->setBusy(false);
    apply();
    // Carries out a confirmation given during the read. The flag is cleared before the signal goes
    // out, so it counts once, and it lapses if the new result has nothing ready to import.
    if (m_confirmPending) {
        m_confirmPending = false;
        if (!m_result.ready().isEmpty())
            Q_EMIT accepted(m_result);
    }
}

// choose() calls this before the new read is back, so the count and example are then still those
// of the old list, shown with the new choices. They are corrected when the result arrives.
void ProductImportPage::syncPanel()
{
    int missing = 0;
    QString firstMade;
    for (const ImportedProduct &imported : std::as_const(m_result.products)) {
        if (imported.codeMissing)
            ++missing;
        // Takes the first generated code in file order, which the panel uses as its example.
        if (firstMade.isEmpty() && imported.generatedCode())
            firstMade = imported.product.itemCode;
    }
    // With no products, as when the file couldn't be used, there is nothing to choose a code for.
    m_panel->setVisible(!m_result.products.isEmpty());
    m_panel->setState(missing, firstMade, m_choices);
}

void ProductImportPage::apply()
{
    syncPanel();
    m_preview->rebuild();
}

QCoro::Task<> ProductImportPage::changeCode(int line)
{
    // Points into m_result.products, which a read finishing during the dialog would replace. It is
    // used only up to the dialog call and must not be touched after the wait.
    const ImportedProduct *found = nullptr;
    for (const ImportedProduct &imported : std::as_const(m_result.products))
        if (imported.line == line) {
            found = &imported;
            break;
        }
    if (!found)
        co_return;
    const AppLocalizations &l10n = activeL10n();
    QString name = found->product.name(l10n.localeName()).trimmed();
    if (name.isEmpty())
        name = productLineWord.text(l10n) + QString::number(line);
    QPointer<ProductImportPage> self = this;
    auto asking = showCodeDialog(self.data(), name, found->product.itemCode, m_choices.overrides.contains(line), m_options);
    const std::optional<CodeAnswer> answer = co_await asking;
    if (!answer || !self)
        co_return;
    // Starts from the choices as they are after the dialog, so nothing that changed in the
    // meantime is lost. Access goes through `self`, which has just been checked.
    ProductCodeChoices next = self->m_choices;
    // Undo removes the entry, and the line follows the file and the general rule again. An empty
    // code is stored as an entry of its own, which keeps the product without a code.
    if (answer->undo)
        next.overrides.remove(line);
    else
        next.overrides.insert(line, answer->code);
    self->choose(std::move(next));
}

// During a read the list on screen belongs to an older choice. The confirmation is therefore kept
// until showResult() has the matching result, and the import uses the codes the user last chose.
void ProductImportPage::confirm()
{
    if (reading()) {
        m_confirmPending = true;
        return;
    }
    if (!m_result.ready().isEmpty())
        Q_EMIT accepted(m_result);
}

QCoro::Task<std::optional<ProductCsvImport>> showProductImport(QPointer<QWidget> view, QString fileName,
                                                               std::function<QString(const AppLocalizations &)> note,
                                                               ProductReadFunction read, std::optional<QString> ownRin,
                                                               QList<ProductCategory> categories, QList<CodeEntry> options)
{
    // The first read comes before the page, which therefore opens with its list filled in. `read`
    // is copied here because the page needs it later. An exception from this read goes to the
    // caller.
    auto first = readOnWorker(read, ProductImportPage::initialChoices(ownRin));
    ProductCsvImport firstResult = co_await first;
    if (!view)
        co_return std::nullopt;
    auto *body = new ProductImportPage(fileName, std::move(note), std::move(read), std::move(firstResult),
                                       std::move(ownRin), std::move(categories), std::move(options));
    QPointer<FullWindowPage> page = new FullWindowPage(view, body);
    ImportPreviewPage *preview = body->preview();
    page->setTitle(preview->content().title);
    page->setActions({preview->confirmButton()});
    preview->updateButtons();
    // The title lives on the outer page, which doesn't build the content itself, so it is taken
    // over after each rebuild.
    QObject::connect(preview, &ImportPreviewPage::rebuilt, page, [page, preview] {
        if (page)
            page->setTitle(preview->content().title);
    });
    // Stays empty unless the import is accepted, which is how the caller tells a closed page from
    // a confirmed one.
    auto chosen = std::make_shared<std::optional<ProductCsvImport>>();
    QObject::connect(body, &ProductImportPage::accepted, page, [page, chosen](const ProductCsvImport &import) {
        *chosen = import;
        if (page)
            page->finish();
    });
    page->open();
    co_await untilClosed(page);
    // Reads only the shared box: the page and its body may no longer exist at this point.
    std::optional<ProductCsvImport> result = *chosen;
    co_return result;
}

} // namespace ravlo
