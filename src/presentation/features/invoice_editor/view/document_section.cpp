/*
 * Edits the identifying fields of an invoice and keeps them in step with the draft. Most widget
 * signals become a draft change tagged with a path, while the document type and the generated ID
 * go through the controller. refresh carries values, labels and errors back to the widgets. The
 * first refresh also starts listening to the issuer profile, whose codes decide the order of the
 * activity picker. Issue date and issue time are two widgets over one stored UTC moment, so a pick
 * in either is merged with the other's part in local time.
 */
#include "presentation/features/invoice_editor/view/document_section.h"

#include "core/logging/logger.h"
#include "l10n/issue_sentences.h"
#include "l10n/labels.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/form_grid_layout.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/segmented_choice.h"

#include <QAction>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx documentTitle{u"Document", u"المستند"};
constexpr Tx documentTypeLabel{u"Document type", u"نوع المستند"};
constexpr Tx versionLabel{u"Version", u"الإصدار"};
constexpr Tx internalIdLabel{u"Internal ID", u"الرقم الداخلي"};
constexpr Tx generate{u"Generate", u"توليد"};
constexpr Tx activityLabel{u"Activity code", u"كود النشاط"};
constexpr Tx issueDateLabel{u"Issue date", u"تاريخ الإصدار"};
constexpr Tx issueTimeLabel{u"Issue time", u"وقت الإصدار"};
constexpr Tx referencesLabel{u"Original document IDs", u"معرّفات المستندات الأصلية"};
constexpr Tx referencesHint{u"26-character ETA UUIDs, separated by commas", u"معرّفات UUID من 26 حرفًا، مفصولة بفواصل"};
constexpr Tx serviceDateLabel{u"Service delivery date", u"تاريخ تقديم الخدمة"};
constexpr Tx optionalHint{u"Optional", u"اختياري"};
constexpr Tx version09{u"0.9 · no signature (pre-production)", u"0.9 · بدون توقيع (ما قبل الإنتاج)"};
constexpr Tx version10{u"1.0 · requires an eSeal signature", u"1.0 · يتطلب توقيعًا بالختم الإلكتروني"};

const QString documentVersionPath = QStringLiteral("documentVersion");
const QString internalIdPath = QStringLiteral("internalId");
const QString activityPath = QStringLiteral("activityCode");
const QString issuedPath = QStringLiteral("dateTimeIssued");
const QString referencesPath = QStringLiteral("references");
const QString serviceDatePath = QStringLiteral("serviceDeliveryDate");

// Every type but the import invoice, in the order of the enumeration.
constexpr DocumentTypeCode offeredTypes[] = {DocumentTypeCode::invoice,          DocumentTypeCode::creditNote,
                                             DocumentTypeCode::debitNote,        DocumentTypeCode::exportInvoice,
                                             DocumentTypeCode::exportCreditNote, DocumentTypeCode::exportDebitNote};

Logger &documentSectionLog()
{
    return Logger::get(u"Editor");
}

} // namespace

// Puts the version buttons in a shell that carries the label, hint and error, and passes a pick on
// as text through chosen.
VersionField::VersionField(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_choice = new SegmentedChoice({}, nullptr);
    m_shell = new FieldShell(m_choice, QString(), this);
    // The choice keeps its natural width at the start edge (with its ring); the line under it
    // spans the cell.
    for (int i = 0; i < m_shell->layout()->count(); ++i) {
        // Items of the shell's layout that are plain widgets have no layout of their own and are
        // skipped; only the row that holds the choice is aligned.
        if (QLayout *row = m_shell->layout()->itemAt(i)->layout(); row && row->indexOf(m_choice) >= 0)
            row->setAlignment(m_choice, Qt::AlignLeading);
    }
    layout->addWidget(m_shell);
    connect(m_choice, &SegmentedChoice::changed, this, [this](const QVariant &v) { Q_EMIT chosen(v.toString()); });
}

void VersionField::update(const EditorScope &scope)
{
    const InvoiceDraft &draft = scope.state.draft;
    // The buttons are made again only when the type's versions change.
    const QStringList offered = versions(draft.documentType);
    if (offered != m_offered) {
        m_offered = offered;
        QList<ChoiceSegment> segments;
        for (const QString &v : offered)
            segments << ChoiceSegment::of(v, v);
        m_choice->setSegments(segments);
    }
    // Selecting comes after setSegments, so freshly made buttons also show the draft's version.
    m_choice->select(draft.documentVersion);
    const QString label = versionLabel.text(scope.l10n);
    m_shell->setLabel(label);
    m_choice->setSemanticLabel(label);
    // The version error shows at once: a type that forbids the version, or 1.0 without a signer.
    std::optional<QString> error;
    // Reads the issue list directly and takes the first issue of error severity on this path;
    // lesser severities are passed over. When none is found the empty value clears an earlier
    // error.
    for (const ValidationIssue &issue : scope.state.issues) {
        if (issue.path == documentVersionPath && issue.severity == IssueSeverity::error) {
            error = describeIssue(scope.l10n, issue);
            break;
        }
    }
    m_shell->setError(error);
    // The hint is chosen by one test: exactly 0.9 gets the unsigned text and any other version
    // gets the signature text.
    m_shell->setHint(draft.documentVersion == QStringLiteral("0.9") ? version09.text(scope.l10n) : version10.text(scope.l10n));
}

// Splits on runs of commas and white space and turns the pieces to upper case: "ab1,, cd2 ef3"
// gives AB1, CD2 and EF3, and text made only of separators gives an empty list. The length of a
// piece is not checked here.
QStringList DocumentSection::parseReferences(const QString &text)
{
    // Static, so the pattern is built once and not at each edit.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList out;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        // By default the pattern's white space class covers ASCII only, so this also strips
        // characters such as a no-break space, and a piece made of nothing else is dropped by the
        // next test.
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed.toUpper();
    }
    return out;
}

DocumentSection::DocumentSection(QWidget *parent) : HeaderSection(parent)
{
    m_type = new SelectField(QString(), m_gridHost);
    m_version = new VersionField(m_gridHost);
    m_internalId = new SyncedTextField(QString(), QString(), m_gridHost);
    // The action starts without icon or text; refresh sets both, since they depend on the theme
    // and the language.
    m_generate = m_internalId->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_activity = new CodePickerField(QString(), {}, QString(), m_gridHost);
    m_issueRow = new QWidget(m_gridHost);
    auto *row = new QHBoxLayout(m_issueRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_issueDate = new DateField(std::nullopt, QString(), m_issueRow);
    m_issueTime = new TimeField(std::nullopt, QString(), m_issueRow);
    // The stretch factors share the width left after the gap 14 to 10: in a row 496 wide, 480
    // remain, giving the date 280 and the time 200 if their size limits allow.
    row->addWidget(m_issueDate, 14, Qt::AlignTop);
    row->addWidget(m_issueTime, 10, Qt::AlignTop);
    m_references = new SyncedTextField(QString(), QString(), m_gridHost);
    m_references->setCapitalizeAll(true);
    m_serviceDate = new DateField(std::nullopt, QString(), m_gridHost);

    m_grid->addWidget(m_type);
    m_grid->addWidget(m_version);
    m_grid->addWidget(m_internalId);
    m_grid->addWidget(m_activity);
    m_grid->addWidget(m_issueRow, FormGridLayout::Span::two);
    m_grid->addWidget(m_references, FormGridLayout::Span::fullRow);
    m_grid->addWidget(m_serviceDate);
    setUpCard(IconSubject::article, nullptr);

    connect(m_type, &SelectField::changed, this, [this](const QString &value) {
        bool ok = false;
        // The value is the enumerator's number as text, as refresh writes it into the items. Text
        // that is not a number is ignored, so no stray value reaches the cast.
        const int index = value.toInt(&ok);
        if (ok && hasScope())
            scope().controller()->setDocumentType(static_cast<DocumentTypeCode>(index));
    });
    connect(m_version, &VersionField::chosen, this, [this](const QString &version) {
        change([&version](InvoiceDraft &d) { d.documentVersion = version; }, documentVersionPath);
    });
    bindText(m_internalId, internalIdPath, [](InvoiceDraft &d, const QString &text) { d.internalId = text; });
    connect(m_generate, &QAction::triggered, this, [this] {
        // The work is started but not waited for; a new ID appears once a refresh reads it from
        // the draft.
        if (hasScope())
            detach(scope().controller()->regenerateInternalId(), documentSectionLog());
    });
    connect(m_activity, &CodePickerField::changed, this, [this](const QString &code) {
        change([&code](InvoiceDraft &d) { d.activityCode = code; }, activityPath);
    });
    connect(m_activity, &CodePickerField::blurred, this, [this] { touch(activityPath); });
    // An empty day is ignored, so the issue moment can't be erased from here; refresh makes the
    // field unclearable to match.
    connect(m_issueDate, &DateField::changed, this, [this](const std::optional<DateTime> &day) {
        if (day)
            pickIssueDate(*day);
    });
    connect(m_issueTime, &TimeField::changed, this, &DocumentSection::pickIssueTime);
    // The draft keeps a list, not the typed text, and refresh joins it with a comma and a space,
    // so "a b" is handed back to the field as "A, B".
    bindText(m_references, referencesPath,
             [](InvoiceDraft &d, const QString &text) { d.references = parseReferences(text); });
    connect(m_serviceDate, &DateField::changed, this, [this](const std::optional<DateTime> &day) {
        // A calendar day: local midnight, never shifted to UTC.
        change([&day](InvoiceDraft &d) { d.serviceDeliveryDate = day; }, serviceDatePath);
    });
}

// Needs a scope, so callers either test hasScope or run within refresh. It returns a reference
// because refresh passes the clock's address on to the date and time fields.
const Clock &DocumentSection::clock() const
{
    return *scope().services.container().read(scope().services.root.clockProvider);
}

// Replaces the calendar day and keeps the local time of day, taking the current time when the
// draft has no issue moment. Two hours ahead of UTC, a stored 22:30 on the 10th is 00:30 on the
// 11th; picking the 15th gives 00:30 local, stored as 22:30 on the 14th. Combining the parts in
// UTC would give the wrong day.
void DocumentSection::pickIssueDate(const DateTime &day)
{
    if (!hasScope())
        return;
    const DateTime base = draft().dateTimeIssued.value_or(clock().now()).toLocal();
    const auto t = base.fields();
    const auto d = day.toLocal().fields();
    const DateTime picked = DateTime::local(d.year, d.month, d.day, t.hour, t.minute, t.second).toUtc();
    change([&picked](InvoiceDraft &draft) { draft.dateTimeIssued = picked; }, issuedPath);
}

// The counterpart of pickIssueDate: keeps the local day, or today when none is set, and sets the
// seconds to zero because the picker gives only hours and minutes. Picking 09:05 over 23:15:42
// stores 09:05:00 local, converted to UTC.
void DocumentSection::pickIssueTime(int hour, int minute)
{
    if (!hasScope())
        return;
    const auto d = draft().dateTimeIssued.value_or(clock().now()).toLocal().fields();
    const DateTime picked = DateTime::local(d.year, d.month, d.day, hour, minute, 0).toUtc();
    change([&picked](InvoiceDraft &draft) { draft.dateTimeIssued = picked; }, issuedPath);
}

// Called from refresh and not from the constructor because the services come with the scope. Only
// the first call registers.
void DocumentSection::watchProfile()
{
    if (m_watching)
        return;
    // Set before listening, so a refresh set off by the listener can't register a second one.
    m_watching = true;
    AppServices &services = scope().services;
    m_profileWatch = services.container().listen(
        services.settings.issuerProfileProvider,
        std::function<void(const AsyncValue<IssuerProfile> &)>([this](const AsyncValue<IssuerProfile> &profile) {
            // The value is taken as it comes; an empty one makes activityOptions fall back to the
            // plain table order.
            m_profile = profile.value;
            if (hasScope())
                refresh();
        }),
        false);
    // The listener serves later changes, while this read gives the refresh now running the profile
    // it needs for the activity picker.
    m_profile = services.container().read(services.settings.issuerProfileProvider).value;
}

// Puts the profile's own codes first, in the profile's order, then the rest of the table. With
// table A, B, C, D and profile codes C, X, A the result is C, A, B, D: X is unknown to the table
// and yields no row. Without a profile the table is returned unchanged.
QList<CodeEntry> DocumentSection::activityOptions() const
{
    const CodeTables &tables = *scope().services.container().read(scope().services.root.codeTablesProvider);
    if (!m_profile)
        return tables.activities();
    QList<CodeEntry> options;
    QSet<QString> first;
    for (const QString &code : m_profile->activityCodes) {
        first.insert(code);
        if (const CodeEntry *entry = tables.activity(code))
            options << *entry;
    }
    for (const CodeEntry &entry : tables.activities()) {
        if (!first.contains(entry.code))
            options << entry;
    }
    return options;
}

void DocumentSection::refresh()
{
    // Comes first so that m_profile is filled before the activity codes are compared below.
    watchProfile();
    const AppLocalizations &l10n = scope().l10n;
    const InvoiceDraft &d = draft();
    card()->setTitle(documentTitle.text(l10n));

    QList<SelectField::Item> items;
    // The number stored as each item's value is what the type's changed handler parses back.
    for (DocumentTypeCode type : offeredTypes)
        items << SelectField::Item{QString::number(int(type)), label(type, l10n)};
    m_type->setLabel(documentTypeLabel.text(l10n));
    m_type->setItems(items);
    m_type->setValue(QString::number(int(d.documentType)));

    m_version->update(scope());

    m_internalId->setLabel(internalIdLabel.text(l10n));
    m_internalId->setValue(d.internalId);
    m_internalId->setError(error(internalIdPath));
    m_generate->setIcon(themedIcon(IconSubject::refresh, J8Tokens::of(this).inkMuted));
    m_generate->setToolTip(generate.text(l10n));
    m_generate->setText(generate.text(l10n));

    // The options change only with the profile's codes: the picker's index is rebuilt then only.
    const QList<QString> codes = m_profile ? m_profile->activityCodes : QList<QString>{QStringLiteral("\n")};
    // The single newline entry marks a missing profile. It keeps that case distinct from a profile
    // with an empty code list, so a change from one to the other is noticed.
    if (m_shownActivityCodes != codes) {
        m_shownActivityCodes = codes;
        m_activity->setEntries(activityOptions());
    }
    m_activity->setLabel(activityLabel.text(l10n));
    m_activity->setValue(d.activityCode);
    m_activity->setError(error(activityPath));

    const Clock &now = clock();
    // The fields work in local time while the draft holds UTC; a missing moment stays missing and
    // leaves both fields empty.
    const auto issued = d.dateTimeIssued ? std::optional<DateTime>(d.dateTimeIssued->toLocal()) : std::nullopt;
    const auto today = now.now().toLocal().fields();
    m_issueDate->setClock(&now);
    m_issueDate->setLabel(issueDateLabel.text(l10n));
    m_issueDate->setValue(issued);
    // Date and time share one path, so its error is shown under the date alone.
    m_issueDate->setError(error(issuedPath));
    m_issueDate->setClearable(false);
    // The latest day allowed is today by the local clock, taken anew at each refresh so that it
    // moves on after midnight.
    m_issueDate->setLastDate(QDate(today.year, today.month, today.day));
    m_issueTime->setClock(&now);
    m_issueTime->setLabel(issueTimeLabel.text(l10n));
    m_issueTime->setValue(issued);

    const bool note = isNoteType(d.documentType);
    // Hiding affects only the widget: the value below is set for other types too, and the draft's
    // references stay as they are.
    m_references->setVisible(note);
    m_references->setLabel(referencesLabel.text(l10n));
    m_references->setHint(referencesHint.text(l10n));
    m_references->setValue(d.references.join(QStringLiteral(", ")));
    m_references->setError(error(referencesPath));

    const bool exportType = isExportType(d.documentType);
    const bool invoice = d.documentType == DocumentTypeCode::invoice;
    // Export types show the service date at all times, a plain invoice only when optional fields
    // are shown, and domestic credit and debit notes not at all.
    m_serviceDate->setVisible(exportType || (invoice && optionalShown()));
    m_serviceDate->setClock(&now);
    m_serviceDate->setLabel(serviceDateLabel.text(l10n));
    // Passed without toLocal, unlike the issue moment, because this value is stored as a local
    // day.
    m_serviceDate->setValue(d.serviceDeliveryDate);
    m_serviceDate->setError(error(serviceDatePath));
    m_serviceDate->setHint(invoice ? std::optional<QString>(optionalHint.text(l10n)) : std::nullopt);
    // Only on a plain invoice may the date be removed again, which agrees with the optional hint
    // above; export types get neither.
    m_serviceDate->setClearable(invoice);
    // The references and the service date may have changed visibility, so the grid must be laid
    // out again.
    m_grid->invalidate();
}

} // namespace ravlo
