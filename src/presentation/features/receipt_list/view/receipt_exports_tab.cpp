/*
 * Lists the export packages that ETA prepares, downloads finished ones and requests new ones
 * through a modal form. ReceiptExportsTab::render() is the centre: showing, hiding, a change of
 * POS profiles and a change from ReceiptPackagesProvider all end there. The provider exists only
 * while the tab is visible and a point of sale isn't known to be lacking, and it fetches on
 * invalidate(). A sent request invalidates it, so the new package can appear in the list. The
 * coroutines check a QPointer after waiting, because their widget or provider may have been
 * deleted meanwhile.
 */
#include "presentation/features/receipt_list/view/receipt_exports_tab.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/receipt_list/view/eta_receipt_search.h"
#include "presentation/features/receipts/receipt_labels.h"
#include "presentation/features/receipts/view/receipt_badges.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/layout_items.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/date_time_fields.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/form_modal.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"
#include "presentation/widgets/status_badge.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravlo {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr Tx tExplanation{u"ETA prepares a ZIP file of your receipts for a period. Download it when it's ready.",
                          u"تُجهّز المصلحة ملفًا مضغوطًا بإيصالاتك لفترة محددة، ويمكنك تنزيله عند جاهزيته."};
constexpr Tx tRefreshExports{u"Refresh", u"تحديث"};
constexpr Tx tRequest{u"Request export", u"طلب تصدير"};
constexpr Tx tNoExports{u"No exports yet", u"لا توجد عمليات تصدير بعد"};
constexpr Tx tNoExportsBody{u"Request one to download many receipts at once.",
                            u"اطلب تصديرًا لتنزيل عدد كبير من الإيصالات دفعة واحدة."};
constexpr Tx tRequested{u"Export requested. ETA prepares it in the background.",
                        u"تم طلب التصدير، وستجهّزه المصلحة في الخلفية."};
constexpr Tx tRequestedAt{u"Requested ", u"طُلب في "};
constexpr Tx tDeletedOn{u"Deleted on ", u"يُحذف في "};
constexpr Tx tDownload{u"Download", u"تنزيل"};
// Shown when a download comes back with no value or with zero bytes, which is treated as not ready
// rather than as a failure.
constexpr Tx tNotReady{u"ETA is still preparing this export.", u"ما زالت المصلحة تُجهّز هذا التصدير."};
constexpr Tx tNote{u"Up to 3,000 receipts per export; split longer periods.", u"حتى 3,000 إيصال لكل تصدير؛ قسّم الفترات الأطول."};
constexpr Tx tParty{u"Receipts", u"الإيصالات"};
constexpr Tx tFrom{u"From", u"من"};
constexpr Tx tTo{u"To", u"إلى"};
constexpr Tx tToError{u"Must be on or after the start date", u"يجب ألا يسبق تاريخ البداية"};
constexpr Tx tPos{u"POS", u"نقطة البيع"};
constexpr Tx tAny{u"Any", u"الكل"};
// Stands on the form's primary button while a request is being sent.
constexpr Tx tSaving{u"Saving…", u"جارٍ الحفظ…"};

Logger &receiptExportsTabLog() { return Logger::get(u"Receipts"); }

// Converts to local time before taking the date, since a UTC instant late in the evening can
// already belong to the next local day.
QDate localDay(const DateTime &t)
{
    const DateTime::Fields f = t.toLocal().fields();
    return QDate(f.year, f.month, f.day);
}

// The first instant of a local day: a day that begins with a skipped hour begins after it. Clocks
// change on quarter hours, so the quarters from the noon before find it.
DateTime startOfLocalDay(const QDate &day)
{
    // On a normal day the walk takes 48 quarters, from noon to 00:00. If midnight is skipped and
    // the clock jumps to 01:00, the same 48 steps land on 01:00, the first instant of that day. If
    // the hour from 23:00 repeats, it takes 52.
    const QDate before = day.addDays(-1);
    DateTime t = DateTime::local(before.year(), before.month(), before.day(), 12);
    // The bound of 192 quarters is 48 hours, well above what a clock change can add, and
    // guarantees that the loop ends.
    for (int i = 0; i < 4 * 48 && localDay(t) < day; ++i)
        t = t.addSecs(15 * 60);
    return t.toUtc();
}

} // namespace

// ---- the list

ReceiptPackagesProvider::ReceiptPackagesProvider(AppServices &services, QObject *parent)
    : QObject(parent), m_services(services), m_state(AsyncValue<QList<ReceiptPackageInfo>>::pending())
{
}

// Starts a fresh fetch and makes any fetch still under way obsolete by raising the generation. The
// state is switched to reloading first, because a QCoro coroutine runs at once up to its first
// suspension and could otherwise have its result overwritten.
void ReceiptPackagesProvider::invalidate()
{
    m_state = m_state.reloading();
    detach(run(++m_generation), receiptExportsTabLog());
    Q_EMIT changed();
}

// Fetches the list and publishes it only if it is still wanted. The outcome is gathered in a
// local, so neither success nor failure touches the provider before the check that follows the
// wait.
QCoro::Task<> ReceiptPackagesProvider::run(quint64 generation)
{
    QPointer<ReceiptPackagesProvider> self(this);
    auto repository = m_services.container().read(m_services.receipts.receiptRepositoryProvider);
    AsyncValue<QList<ReceiptPackageInfo>> outcome;
    try {
        auto listing = repository->packages();
        outcome = AsyncValue<QList<ReceiptPackageInfo>>::data(co_await listing);
    } catch (...) {
        outcome = AsyncValue<QList<ReceiptPackageInfo>>::failed(std::current_exception());
    }
    // The pointer must be tested before the generation is read through it. With two quick
    // refreshes, the first run carries 1 while m_generation is already 2, so its late answer is
    // dropped.
    if (!self || generation != self->m_generation)
        co_return;
    // A failed refresh keeps the last known list beside the error, so packages already on screen
    // aren't lost to a network problem.
    if (outcome.hasError())
        outcome.value = self->m_state.value;
    self->m_state = outcome;
    Q_EMIT self->changed();
}

// ---- a package

bool PackageTile::downloadable(const ReceiptPackageInfo &p) { return p.status == PackageStatus::complete && !p.isExpired; }

// Joins whatever the package carries. The period needs both ends, so a package with only a start
// date shows no period at all, just its type and format if present.
QString PackageTile::title(const ReceiptPackageInfo &p, const AppLocalizations &l10n)
{
    QStringList parts;
    if (p.dateFrom && p.dateTo)
        parts << Formats::dateRange(*p.dateFrom, *p.dateTo, l10n);
    if (p.type)
        parts << label(*p.type, l10n);
    if (p.format)
        parts << label(*p.format, l10n);
    return Formats::join(parts);
}

// The request time has a dash as its fallback, while the deletion part is left out altogether when
// no date is set.
QString PackageTile::subtitle(const ReceiptPackageInfo &p, const AppLocalizations &l10n)
{
    QString text = tRequestedAt.text(l10n) + (p.submissionDate ? Formats::dateTime(p.submissionDate) : u"—"_s);
    if (p.deletionDate)
        text += u" · "_s + tDeletedOn.text(l10n) + Formats::date(p.deletionDate);
    return text;
}

PackageTile::PackageTile(AppServices &services, ReceiptPackageInfo package, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_package(std::move(package))
{
    const AppTheme theme = themeFor(this);
    const AppLocalizations &l10n = activeL10n();
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 16, 10, 16, 10);
    row->setSpacing(16);
    auto *icon = new IconTile(IconSubject::inbox, 40, std::nullopt, std::nullopt, this);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The local variable hides the static function of the same name, already within its own
    // initialiser, hence the class name in the call. The same goes for the subtitle below.
    auto *title = new QLabel(PackageTile::title(m_package, l10n), this);
    auto *subtitle = new QLabel(PackageTile::subtitle(m_package, l10n), this);
    for (QLabel *l : {title, subtitle}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    title->setObjectName(u"packageTitle"_s);
    subtitle->setObjectName(u"packageSubtitle"_s);
    styleLabel(title, theme.font(TextRole::bodyLarge), theme.tokens.ink);
    styleLabel(subtitle, theme.font(TextRole::bodySmall), theme.tokens.inkSoft);
    row->addLayout(texts, 1);
    row->addWidget(packageBadge(m_package.status, this));
    // The button and spinner are created only for a downloadable package. download() repeats this
    // test before it uses either pointer, and the two must stay in step.
    if (downloadable(m_package)) {
        m_download = new QToolButton(this);
        m_download->setObjectName(u"downloadPackage"_s);
        m_download->setAutoRaise(true);
        m_download->setIconSize({20, 20});
        m_download->setIcon(themedIcon(IconSubject::download, theme.tokens.inkSoft));
        m_download->setToolTip(tDownload.text(l10n));
        row->addWidget(m_download);
        auto *spinner = new QProgressBar(this);
        // An empty range turns the bar into Qt's busy indicator, as no progress figure is
        // available here.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(20, 4);
        spinner->hide();
        m_spinner = spinner;
        row->addWidget(m_spinner);
        connect(m_download, &QToolButton::clicked, this, [this] { detach(download(), receiptExportsTabLog()); });
    }
}

// Fetches the archive and offers it for saving, with the spinner in place of the button meanwhile.
// m_running stops a second start. The tile may be replaced while either wait lasts, so self is
// checked after the fetch and again after the save dialog.
QCoro::Task<> PackageTile::download()
{
    if (m_running || !downloadable(m_package))
        co_return;
    QPointer<PackageTile> self(this);
    m_running = true;
    m_download->hide();
    m_spinner->show();
    auto repository = m_services.container().read(m_services.receipts.receiptRepositoryProvider);
    // Copied before the wait, as the file name still needs it afterwards.
    const QString id = m_package.id;
    std::optional<QByteArray> bytes;
    // Kept aside instead of being shown in the handler, so the button is back in place before the
    // failure message appears.
    std::exception_ptr failure;
    try {
        auto fetching = repository->downloadPackage(id);
        bytes = co_await fetching;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && !failure) {
        if (!bytes || bytes->isEmpty()) {
            showMessage(self, tNotReady.text(activeL10n()));
        } else {
            auto saving = exportFile(QPointer<QWidget>(self.data()), *bytes, u"receipts-"_s + id + u".zip"_s,
                                     FileTypeGroup{u"ZIP"_s, {u"zip"_s}});
            co_await saving;
        }
    }
    if (self) {
        self->m_running = false;
        self->m_spinner->hide();
        self->m_download->show();
        if (failure)
            showFailureSnackBar(self, failure);
    }
}

// ---- the request

RequestPackageForm::RequestPackageForm(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    const AppLocalizations &l10n = activeL10n();
    const Clock &clock = *services.container().read(services.root.clockProvider);
    const DateTime now = clock.nowUtc();
    const QDate today = localDay(now);
    // The period starts as this month so far: opened on 17 March, it runs from the start of 1
    // March to the present moment.
    m_from = startOfLocalDay(QDate(today.year(), today.month(), 1));
    m_to = now;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *note = new QLabel(tNote.text(l10n), this);
    note->setWordWrap(true);
    styleLabel(note, themeFor(this).font(TextRole::bodyMedium), themeFor(this).tokens.inkSoft);
    column->addWidget(note);
    m_type = new SegmentedChoice({}, this);
    m_type->setExpand(true);
    m_type->setObjectName(u"packageType"_s);
    column->addWidget(m_type);
    m_formatChoice = new SegmentedChoice({}, this);
    m_formatChoice->setExpand(true);
    m_formatChoice->setObjectName(u"packageFormat"_s);
    column->addWidget(m_formatChoice);
    m_party = new SelectField(tParty.text(l10n), this);
    QList<SelectField::Item> parties;
    // The enum value travels as a decimal string key. The changed handler turns it back with
    // toInt(), and refresh() writes it the same way, so the three places must agree.
    for (PackageParty party : {PackageParty::issuer, PackageParty::receiver, PackageParty::both})
        parties.append({QString::number(int(party)), label(party, l10n)});
    m_party->setItems(parties);
    column->addWidget(m_party);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(16);
    m_fromField = new DateField(m_from, tFrom.text(l10n), this);
    m_toField = new DateField(m_to, tTo.text(l10n), this);
    for (DateField *f : {m_fromField, m_toField}) {
        f->setClock(&clock);
        f->setClearable(false);
        // The end of the choosable range is today in local time, for both fields.
        f->setLastDate(today);
        dates->addWidget(f, 1);
    }
    column->addLayout(dates);
    const QList<PosProfile> profiles =
        services.container().read(services.receipts.posProfilesProvider).value.value_or(QList<PosProfile>());
    // The choice appears only when there is more than one point of sale. Otherwise m_pos stays
    // unset, refresh() skips it and the request names no serial. Profiles that haven't loaded yet
    // count as an empty list.
    if (profiles.size() > 1) {
        m_pos = new SelectField(tPos.text(l10n), this);
        // The first entry has an empty key and stands for no restriction; the handler below turns
        // that key into nullopt.
        QList<SelectField::Item> items{{QString(), tAny.text(l10n)}};
        for (const PosProfile &p : profiles)
            items.append({p.serial, p.serial});
        m_pos->setItems(items);
        column->addWidget(m_pos);
        connect(m_pos, &SelectField::changed, this, [this](const QString &serial) {
            m_serial = serial.isEmpty() ? std::nullopt : std::optional<QString>(serial);
            refresh();
        });
    }
    m_error = new InfoBanner(QString(), IconSubject::errorOutline, BannerTone::error, nullptr, this);
    column->addWidget(m_error);

    connect(m_type, &SegmentedChoice::changed, this, [this](const QVariant &v) { setType(v.value<PackageType>()); });
    connect(m_formatChoice, &SegmentedChoice::changed, this, [this](const QVariant &v) { setFormat(v.value<PackageFormat>()); });
    connect(m_party, &SelectField::changed, this, [this](const QString &v) {
        m_partyValue = PackageParty(v.toInt());
        refresh();
    });
    // A cleared field delivers nullopt, which is ignored so that the form keeps a start date. The
    // end date is handled likewise.
    connect(m_fromField, &DateField::changed, this, [this](const std::optional<DateTime> &v) {
        if (v)
            setFrom(*v);
    });
    connect(m_toField, &DateField::changed, this, [this](const std::optional<DateTime> &v) {
        if (v)
            setTo(*v);
    });
    refresh();
}

// Together with setFormat() this keeps CSV tied to summaries. Switching from a CSV summary to full
// sets the format to JSON, and going back to summary leaves it at JSON.
void RequestPackageForm::setType(PackageType type)
{
    m_typeValue = type;
    // A full package is JSON only.
    if (type == PackageType::full)
        m_format = PackageFormat::json;
    refresh();
}

void RequestPackageForm::setFormat(PackageFormat format)
{
    // The CSV segment is also disabled in refresh(), but the setter can be called directly and so
    // has to refuse the pair itself.
    if (format == PackageFormat::csv && m_typeValue != PackageType::summary)
        return;
    m_format = format;
    refresh();
}

void RequestPackageForm::setFrom(const DateTime &day)
{
    m_from = day;
    refresh();
}

void RequestPackageForm::setTo(const DateTime &day)
{
    m_to = day;
    refresh();
}

// Only a start after the end is refused; equal values pass.
bool RequestPackageForm::valid() const { return !m_from.isAfter(m_to); }

// Widens the chosen moments to whole local days. An end on 10 March at any hour becomes the start
// of 11 March minus one second, that is 10 March 23:59:59 local time, so receipts from later that
// day are included.
ReceiptPackageRequest RequestPackageForm::request() const
{
    ReceiptPackageRequest r;
    r.type = m_typeValue;
    r.format = m_format;
    r.party = m_partyValue;
    r.dateFrom = startOfLocalDay(localDay(m_from));
    // The last second of the day: on a day that repeats its last hour, the later one.
    r.dateTo = startOfLocalDay(localDay(m_to).addDays(1)).addSecs(-1);
    r.posSerial = m_serial;
    return r;
}

// The modal is built around the form, so it can be handed over only afterwards. The refresh then
// brings its primary button in line with the form's state.
void RequestPackageForm::attach(FormModal *modal)
{
    m_modal = modal;
    refresh();
}

// Writes the whole state into the controls, so a setter need not know which others it affects. The
// segments are set again every time because CSV's availability follows the type, and they must be
// in place before select() can mark one.
void RequestPackageForm::refresh()
{
    const AppLocalizations &l10n = activeL10n();
    m_type->setSegments({ChoiceSegment::of(PackageType::full, label(PackageType::full, l10n)),
                         ChoiceSegment::of(PackageType::summary, label(PackageType::summary, l10n))});
    m_type->select(m_typeValue);
    m_formatChoice->setSegments({ChoiceSegment::of(PackageFormat::json, u"JSON"_s),
                                 ChoiceSegment::of(PackageFormat::csv, u"CSV"_s, std::nullopt, std::nullopt,
                                                   m_typeValue == PackageType::summary)});
    m_formatChoice->select(m_format);
    m_party->setValue(QString::number(int(m_partyValue)));
    m_fromField->setValue(m_from);
    m_toField->setValue(m_to);
    m_toField->setError(valid() ? std::nullopt : std::optional<QString>(tToError.text(l10n)));
    if (m_pos)
        m_pos->setValue(m_serial.value_or(QString()));
    // The banner depends on m_failure alone, which send() clears at the start of an attempt, so an
    // old error disappears while a new request is under way.
    m_error->setVisible(m_failure != nullptr);
    if (m_failure)
        m_error->setText(describeFailure(l10n, m_failure));
    // The constructor refreshes before attach() has run, when there is no modal and no button to
    // update.
    if (m_modal && m_modal->primaryButton()) {
        m_modal->primaryButton()->setEnabled(valid() && !m_sending);
        m_modal->primaryButton()->setText((m_sending ? tSaving : tRequest).text(l10n));
    }
}

// Sends the request and reports whether it went through. False covers an invalid period, a request
// already under way, a failure, and a form deleted during the wait. After a failure the form stays
// usable: m_sending is off again and the error is shown.
QCoro::Task<bool> RequestPackageForm::send()
{
    if (!valid() || m_sending)
        co_return false;
    QPointer<RequestPackageForm> self(this);
    m_sending = true;
    m_failure = nullptr;
    refresh();
    auto repository = m_services.container().read(m_services.receipts.receiptRepositoryProvider);
    std::exception_ptr failure;
    try {
        // request() is evaluated before the wait, so later edits to the form don't alter what is
        // being sent.
        auto requesting = repository->requestPackage(request());
        co_await requesting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    m_sending = false;
    m_failure = failure;
    refresh();
    co_return !failure;
}

// Opens the form in a modal and gives true only after a request was sent successfully. Closing it
// in another way leaves the answer without a value, which becomes false.
QCoro::Task<bool> showRequestPackageDialog(QWidget *context, AppServices &services)
{
    AppServices *s = &services;
    auto sent = showFormModal<bool>(context, [s](std::function<void(bool)> done) {
        auto *form = new RequestPackageForm(*s);
        QPointer<RequestPackageForm> guard(form);
        auto *modal = new FormModal(tRequest.text(activeL10n()), form, tRequest.text(activeL10n()), {}, nullptr, nullptr, 460);
        modal->setObjectName(u"requestPackageDialog"_s);
        // The handler holds the form through a QPointer, since it may outlive it, and ignores
        // further presses while a request is under way.
        modal->setOnPrimary([guard, done] {
            if (!guard || guard->sending())
                return;
            // The lambda captures nothing and takes its values as parameters, because a coroutine
            // copies parameters into its own frame, whereas captures would vanish with this
            // temporary lambda.
            detach([](QPointer<RequestPackageForm> form, std::function<void(bool)> done) -> QCoro::Task<> {
                if (!form)
                    co_return;
                auto sending = form->send();
                const bool ok = co_await sending;
                // done(true) is called only on success. A failed request leaves the dialog open
                // with the error in it, ready for another try.
                if (ok && form)
                    done(true);
            }(guard, done), receiptExportsTabLog());
        });
        form->attach(modal);
        return modal;
    });
    const std::optional<bool> answer = co_await sent;
    co_return answer.value_or(false);
}

// ---- the tab

ReceiptExportsTab::ReceiptExportsTab(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_needsPos = new NeedsPosView(services, m_stack);
    m_main = new QWidget;
    // Centred at most 960 px wide; a centring alignment would give it only its preferred width.
    auto *centre = new QWidget;
    auto *row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_main->setMaximumWidth(960);
    // In a 1360 px row the content gets its 960 px and the two stretches share the other 400, 200
    // on each side. In an 800 px row the content, having the only stretch factor, takes it all.
    row->addStretch(0);
    row->addWidget(m_main, 1);
    row->addStretch(0);
    // The order sets the page numbers that render() uses: 0 is the list, 1 the page for a device
    // without a point of sale.
    m_stack->addWidget(centre);
    m_stack->addWidget(m_needsPos);

    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    setEdgeMargins(header, 16, 12, 16, 8);
    header->setSpacing(8);
    m_explanation = new QLabel(m_main);
    m_explanation->setWordWrap(true);
    m_explanation->setTextFormat(Qt::PlainText);
    header->addWidget(m_explanation, 1);
    m_refresh = new QToolButton(m_main);
    m_refresh->setObjectName(u"packagesRefresh"_s);
    m_refresh->setAutoRaise(true);
    m_refresh->setIconSize({20, 20});
    header->addWidget(m_refresh);
    m_request = new QPushButton(m_main);
    m_request->setObjectName(u"requestExport"_s);
    m_request->setProperty("variant", u"filled"_s);
    header->addWidget(m_request);
    column->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 24);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    m_empty = new EmptyView(IconSubject::inbox, QString(), QString());
    // The body's callback does the same as the refresh button. Both test m_provider, which is null
    // while the tab is hidden or has no point of sale.
    m_body = new AsyncValueView(scroll, [this] {
        if (m_provider)
            m_provider->invalidate();
    }, m_empty, m_main);
    column->addWidget(m_body, 1);

    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_provider)
            m_provider->invalidate();
    });
    connect(m_request, &QPushButton::clicked, this, [this] { detach(requestExport(), receiptExportsTabLog()); });
    m_subscriptions.push_back(services.container().listen<AsyncValue<QList<PosProfile>>>(
        services.receipts.posProfilesProvider, [this](const auto &) { render(); }));
    // These need the header, the empty page and the rows layout, so they come last. Both call
    // render(), which drops out early because the tab isn't visible while it is being built.
    retranslate();
    refreshTheme();
    render();
}

// True only once the profiles have loaded without error and the list is empty. While loading or
// after a failure the answer is no, so the user isn't told to add a point of sale that may exist
// already.
bool ReceiptExportsTab::needsPos() const
{
    const AsyncValue<QList<PosProfile>> profiles = m_services.container().read(m_services.receipts.posProfilesProvider);
    return !profiles.isLoading() && !profiles.hasError() && profiles.value && profiles.value->isEmpty();
}

// Direct children suffice, as render() gives the tiles m_rows as their parent.
QList<PackageTile *> ReceiptExportsTab::tiles() const { return m_rows->findChildren<PackageTile *>(Qt::FindDirectChildrenOnly); }

// Waits for the dialog, then refreshes the list and confirms. Nothing happens after a cancel, or
// if the tab was deleted while the dialog was open.
QCoro::Task<> ReceiptExportsTab::requestExport()
{
    QPointer<ReceiptExportsTab> self(this);
    auto asking = showRequestPackageDialog(this, m_services);
    const bool sent = co_await asking;
    if (!sent || !self)
        co_return;
    if (m_provider)
        m_provider->invalidate();
    showMessage(this, tRequested.text(activeL10n()));
}

// Brings the tab in line with visibility, profiles and the package state. It can be called at any
// time and from several signals, so it works out everything from the current state and does
// nothing to the tiles when the packages are unchanged.
void ReceiptExportsTab::render()
{
    const bool noPos = needsPos();
    m_stack->setCurrentIndex(noPos ? 1 : 0);
    if (noPos || !isVisible()) {
        // Nothing is asked for without a point of sale; the list is held while the tab shows.
        if (m_provider) {
            // Disconnected first, so that a late answer can't call back into render(). Deletion is
            // deferred because this code may be running inside a signal of the provider itself.
            m_provider->disconnect(this);
            m_provider->deleteLater();
            m_provider = nullptr;
        }
        m_shown.clear();
        return;
    }
    if (!m_provider) {
        m_provider = new ReceiptPackagesProvider(m_services, this);
        connect(m_provider, &ReceiptPackagesProvider::changed, this, [this] { render(); });
        // invalidate() emits changed(), which calls render() again with m_provider now set. That
        // inner call has drawn the loading state by the time this one returns.
        m_provider->invalidate();
        return;
    }
    const AsyncValue<QList<ReceiptPackageInfo>> state = m_provider->state();
    m_body->setState<QList<ReceiptPackageInfo>>(state, [](const QList<ReceiptPackageInfo> &l) { return l.isEmpty(); });
    const QList<ReceiptPackageInfo> packages = state.value.value_or(QList<ReceiptPackageInfo>());
    // Equal packages leave the tiles in place, so a refresh doesn't interrupt the spinner of a
    // running download. The count test forces the first build even for an empty list; afterwards
    // the closing stretch keeps it above zero.
    if (packages == m_shown && m_rowsLayout->count() > 0)
        return;
    m_shown = packages;
    takeItemsLater(m_rowsLayout);
    for (qsizetype i = 0; i < packages.size(); ++i) {
        if (i > 0) {
            auto *line = new QFrame(m_rows);
            line->setFrameShape(QFrame::HLine);
            line->setFixedHeight(1);
            // The line sits in a wrapper with 16 px margins, so it stops short of both edges, in
            // line with the tiles' own inset.
            auto *inset = new QWidget(m_rows);
            auto *insetLayout = new QHBoxLayout(inset);
            insetLayout->setContentsMargins(16, 0, 16, 0);
            line->setParent(inset);
            insetLayout->addWidget(line);
            m_rowsLayout->addWidget(inset);
        }
        m_rowsLayout->addWidget(new PackageTile(m_services, packages[i], m_rows));
    }
    m_rowsLayout->addStretch(1);
}

// Qt marks the widget visible before sending this event, so render() finds isVisible() true,
// creates the provider and fetches.
void ReceiptExportsTab::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    render();
}

// By now isVisible() is false, so render() lets the provider go. Showing the tab again therefore
// starts with a new fetch.
void ReceiptExportsTab::hideEvent(QHideEvent *event)
{
    ThemedWidget::hideEvent(event);
    render();
}

void ReceiptExportsTab::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_explanation->setText(tExplanation.text(l10n));
    m_refresh->setToolTip(tRefreshExports.text(l10n) + u" (F5)"_s);
    m_request->setText(tRequest.text(l10n));
    m_empty->setTexts(tNoExports.text(l10n), tNoExportsBody.text(l10n));
    // Clearing the remembered list makes the comparison in render() fail whenever there are
    // packages, so the tiles are built again with the new texts. refreshTheme() does the same for
    // the colours.
    m_shown.clear();
    render();
}

void ReceiptExportsTab::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    m_refresh->setIcon(themedIcon(IconSubject::refresh, theme.tokens.inkSoft));
    m_request->setIcon(themedIcon(IconSubject::add, theme.tokens.onPrimary));
    styleLabel(m_explanation, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
    m_shown.clear();
    render();
}

} // namespace ravlo
