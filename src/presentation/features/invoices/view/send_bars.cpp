/*
 * Holds the bars around the draft list that select, send and delete drafts, and the two coroutines
 * that do the sending and deleting. The selection header and the send bar don't change the list
 * themselves: a click goes to the draft selection read from the container or starts one of the
 * coroutines. The counts and the selected drafts come from outside through setCounts(),
 * setSelected() and setCount(), and the widgets redraw from them. Sending loads the chosen drafts,
 * ends the selection, starts the run and opens its panel; the running bar reopens that panel. Both
 * coroutines can outlive the widget that started them, so they check a guarded pointer after they
 * wait.
 */
#include "presentation/features/invoices/view/send_bars.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/invoices/draft_selection.h"
#include "presentation/features/invoices/view/sign_and_send_panel.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// This text and the others that end in a space or a bracket are only beginnings: the caller
// appends a number, and here also the closing bracket, so five ready drafts give "Select all ready
// (5)".
constexpr Tx kSelectAllReady{u"Select all ready (", u"تحديد كل الجاهزة ("};
constexpr Tx kProblemsNote{u"Drafts with problems can't be sent: open them to fix them.",
                           u"لا تُرسل المسودات التي بها مشكلات: افتحها لإصلاحها."};
constexpr Tx kDeleteN{u"Delete ", u"حذف "};
constexpr Tx kDelete{u"Delete", u"حذف"};
constexpr Tx kCannotUndo{u"This can't be undone.", u"لا يمكن التراجع عن هذا الإجراء."};
constexpr Tx kKeptWhileSending{u"Kept while being sent: ", u"لم تُحذف لأنها قيد الإرسال: "};
constexpr Tx kClearSelection{u"Clear selection", u"إلغاء التحديد"};
constexpr Tx kWaitForRun{u"Wait until the invoices being sent are done", u"انتظر حتى ينتهي إرسال الفواتير الجارية"};
// Appended to the signer's name, hence the leading space.
constexpr Tx kOnline{u" online", u" متصل"};
constexpr Tx kCloudSigner{u"The cloud signer", u"جهاز التوقيع السحابي"};
constexpr Tx kShow{u"Show", u"عرض"};

Logger &sendBarsLog()
{
    return Logger::get(u"SignAndSend");
}

// Plain text keeps names and other data put into these labels from being read as markup.
QLabel *barLabel(QWidget *parent, bool wrap = false)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// The header, the send bar and both coroutines reach the selection through this provider, so they
// must not keep a selection of their own.
std::shared_ptr<DraftSelection> selectionOf(AppServices &services)
{
    return services.container().read(services.invoices.draftSelectionProvider);
}

} // namespace

// Sends the selected drafts that are ready. It narrows the set twice, first by the summaries in
// memory and then by the stored records, and returns without a message when nothing is left or a
// run is already going.
QCoro::Task<> signAndSendSelected(QWidget *context, AppServices &services)
{
    QPointer<QWidget> view = context;
    Container &c = services.container();
    auto controller = c.read(services.invoices.signAndSendProvider);
    auto selection = selectionOf(services);
    // No selection at all is treated like an empty one, which ends in the early return below.
    const QSet<QString> chosen = selection->selection().value_or(QSet<QString>());
    QList<DraftSummary> kept;
    // Walking the ready drafts rather than the set keeps their order for the run and drops
    // selected drafts that aren't ready.
    for (const DraftSummary &d : readyDrafts(services)) {
        if (chosen.contains(d.id))
            kept.append(d);
    }
    if (controller->busy() || kept.isEmpty())
        co_return;
    // The run takes whole drafts; the list holds summaries.
    auto repository = c.read(services.repositories.draftRepositoryProvider);
    QList<DraftRecord> records;
    try {
        for (const DraftSummary &d : std::as_const(kept)) {
            auto finding = repository->find(d.id);
            std::optional<DraftRecord> record = co_await finding;
            // The summary may be out of date: a draft that is gone or no longer has the draft
            // status is left out, and the others still go.
            if (record && record->status == DraftStatus::draft)
                records.append(std::move(*record));
        }
    } catch (...) {
        // One failed load cancels the whole send. The run hasn't started and the selection hasn't
        // ended, so the user can try again.
        if (view)
            showFailureSnackBar(view, std::current_exception());
        co_return;
    }
    // Everything is checked again because the loads above can suspend: meanwhile the widget may
    // have been destroyed or another run started, and all of the records may have been skipped.
    if (!view || controller->busy() || records.isEmpty())
        co_return;
    selection->end();
    // The run isn't awaited here, so the panel below can open while it is still working.
    detach(controller->start(std::move(records)), sendBarsLog());
    auto showing = showSignAndSend(view, services);
    co_await showing;
}

// Deletes the selected drafts after a confirmation, except those being sent, which are counted and
// reported at the end. For example, with A, B and C selected, the list showing C, A, B and B
// submitting, it asks about two drafts, removes C and then A, and reports one kept.
QCoro::Task<> deleteSelectedDrafts(QWidget *context, AppServices &services)
{
    QPointer<QWidget> view = context;
    Container &c = services.container();
    auto selection = selectionOf(services);
    if (!selection->selection() || selection->selection()->isEmpty())
        co_return;
    // A copy, so that the drafts handled are those selected at the click, even if the selection
    // changes while the dialog is open.
    const QSet<QString> chosen = *selection->selection();
    // Drafts being sent are never deleted: those submitting and those of the running run.
    QSet<QString> beingSent;
    const auto drafts = c.read(services.repositories.draftsProvider);
    for (const DraftSummary &d : drafts.value.value_or(QList<DraftSummary>())) {
        if (d.status == DraftStatus::submitting)
            beingSent.insert(d.id);
    }
    auto controller = c.read(services.invoices.signAndSendProvider);
    // The run is looked at only while the controller is busy; the drafts of a finished run don't
    // block deletion.
    if (controller->busy()) {
        for (const InvoiceDraft &d : controller->run()->drafts)
            beingSent.insert(d.id);
    }
    QStringList rest;
    int kept = 0;
    // In the list's order, so the deletions follow what the user sees.
    for (const DraftSummary &d : drafts.value.value_or(QList<DraftSummary>())) {
        if (chosen.contains(d.id) && !beingSent.contains(d.id))
            rest.append(d.id);
    }
    // This pass over the set finds what the list pass can't: the number kept, and selected ids
    // that the list no longer holds. The latter go last, in no fixed order, since a QSet has none.
    for (const QString &id : chosen) {
        if (beingSent.contains(id))
            ++kept;
        else if (!rest.contains(id))
            rest.append(id); // selected, but no longer listed
    }
    const AppLocalizations &l10n = activeL10n();
    // When each selected draft is being sent there is nothing to confirm: the dialog is skipped,
    // the selection stays, and only the message below appears.
    if (!rest.isEmpty()) {
        auto asking = confirmDialog(view, kCannotUndo.text(l10n), kDelete.text(l10n),
                                    deleteDraftsTitle(int(rest.size()), l10n), true);
        const bool confirmed = co_await asking;
        if (!confirmed || !view)
            co_return;
        auto repository = c.read(services.repositories.draftRepositoryProvider);
        // Drafts are removed one at a time and nothing is rolled back, so those removed before a
        // failure stay removed. The loop doesn't depend on the widget: a confirmed delete goes on
        // even if the bar disappears.
        for (const QString &id : std::as_const(rest)) {
            try {
                auto removing = repository->remove(id);
                co_await removing;
            } catch (...) {
                // The bulk delete stops here; selection mode stays.
                if (view)
                    showFailureSnackBar(view, std::current_exception());
                co_return;
            }
        }
        if (!view)
            co_return;
        selection->end();
    }
    // The widget is still there at this point: either nothing was awaited, or it was checked after
    // the last removal.
    if (kept > 0)
        showMessage(view, kKeptWhileSending.text(l10n) + QString::number(kept));
}

// ---- selection header

DraftSelectionHeader::DraftSelectionHeader(AppServices &services, QWidget *parent)
    : ThemedWidget(parent), m_services(services)
{
    setObjectName(u"selectionHeader"_s);
    setMinimumHeight(52);
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 16, 8, 16, 8);
    row->setSpacing(12);
    m_area = new QWidget(this);
    m_area->setObjectName(u"selectAllArea"_s);
    m_area->setCursor(Qt::PointingHandCursor);
    // The filter makes the whole area clickable, including the label, which passes its mouse
    // events up to the area.
    m_area->installEventFilter(this);
    auto *areaRow = new QHBoxLayout(m_area);
    areaRow->setContentsMargins(6, 4, 8, 4);
    areaRow->setSpacing(8);
    m_box = new QCheckBox(m_area);
    m_box->setObjectName(u"selectAll"_s);
    // The third state shows that only some of the ready drafts are selected.
    m_box->setTristate(true);
    areaRow->addWidget(m_box);
    m_label = barLabel(m_area);
    areaRow->addWidget(m_label);
    row->addWidget(m_area);
    m_note = barLabel(this, true);
    m_note->setMaximumHeight(40);
    row->addWidget(m_note, 1);
    m_delete = new QPushButton(this);
    m_delete->setObjectName(u"deleteSelected"_s);
    m_delete->setProperty("variant", u"text"_s);
    m_delete->setAutoDefault(false);
    row->addWidget(m_delete);
    // A click on the box goes to the same action as the area: it never ticks on its own.
    connect(m_box, &QCheckBox::clicked, this, [this] {
        // Qt has already moved the box to its next state when this runs. Setting it back from the
        // stored counts first means the tick follows the selection alone, and toggleAll() then
        // decides from those same counts.
        m_box->blockSignals(true);
        setCounts(m_ready, m_selectedReady, m_selected);
        m_box->blockSignals(false);
        toggleAll();
    });
    connect(m_delete, &QPushButton::clicked, this,
            [this] { detach(deleteSelectedDrafts(this, m_services), sendBarsLog()); });
    // Both calls touch the labels and the delete button, so they must come after all of these are
    // created.
    refreshTheme();
    retranslate();
}

// Stores the counts and derives the whole header from them. With 5 ready, 2 of them selected and 3
// selected in all, the box is partly checked and the button reads "Delete 3".
void DraftSelectionHeader::setCounts(int readyCount, int selectedReady, int selected)
{
    m_ready = readyCount;
    m_selectedReady = selectedReady;
    m_selected = selected;
    // Without the test for zero, no ready drafts would count as all selected and tick the box.
    const bool all = m_ready > 0 && m_selectedReady == m_ready;
    m_box->setCheckState(all ? Qt::Checked : (m_selectedReady > 0 ? Qt::PartiallyChecked : Qt::Unchecked));
    m_box->setEnabled(m_ready > 0);
    m_area->setEnabled(m_ready > 0);
    // Goes by all selected drafts, not only the ready ones, so drafts that can't be sent can still
    // be deleted.
    m_delete->setVisible(m_selected > 0);
    retranslate();
}

// Clears the selection when all ready drafts are selected, and otherwise selects them all; a
// partial selection such as 2 of 5 is therefore completed, not cleared.
void DraftSelectionHeader::toggleAll()
{
    if (m_ready == 0)
        return;
    auto selection = selectionOf(m_services);
    if (m_selectedReady == m_ready) {
        selection->selectAll({});
        return;
    }
    QList<QString> ids;
    // The ids are read at the moment of the click; the stored counts only decide the direction.
    for (const DraftSummary &d : readyDrafts(m_services))
        ids.append(d.id);
    selection->selectAll(ids);
}

bool DraftSelectionHeader::eventFilter(QObject *watched, QEvent *event)
{
    // A filter sees the event before the widget can reject it for being disabled, so the enabled
    // state has to be tested here.
    if (watched == m_area && event->type() == QEvent::MouseButtonRelease && m_area->isEnabled()) {
        toggleAll();
        return true;
    }
    return ThemedWidget::eventFilter(watched, event);
}

void DraftSelectionHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().surfaceAlt);
    p.fillRect(QRect(0, height() - 1, width(), 1), tokens().line);
}

void DraftSelectionHeader::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_label, bodyFont(this, 14, 600), t.ink);
    styleLabel(m_note, bodyFont(this, 13), t.inkMuted);
    m_delete->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(t.dangerInk.name()));
    update();
}

void DraftSelectionHeader::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_label->setText(kSelectAllReady.text(l10n) + QString::number(m_ready) + u")"_s);
    m_box->setAccessibleName(m_label->text());
    m_note->setText(kProblemsNote.text(l10n));
    m_delete->setText(kDeleteN.text(l10n) + QString::number(m_selected));
}

// ---- send bar

DraftSendBar::DraftSendBar(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    setObjectName(u"sendBar"_s);
    keepMessagesAbove(this);
    m_summary = barLabel(this);
    m_summary->setObjectName(u"sendSummary"_s);
    m_signing = barLabel(this);
    m_signing->setObjectName(u"sendSigning"_s);
    m_online = barLabel(this);
    m_online->setObjectName(u"signerOnline"_s);
    m_dotWidget = new QWidget(this);
    m_dotWidget->setFixedSize(7, 7);
    m_clear = new QPushButton(this);
    m_clear->setObjectName(u"clearSelection"_s);
    m_clear->setProperty("variant", u"text"_s);
    m_clear->setAutoDefault(false);
    m_send = new QPushButton(this);
    m_send->setObjectName(u"sendSelected"_s);
    m_send->setProperty("variant", u"filled"_s);
    m_send->setAutoDefault(false);
    m_keyHint = new KeyHint(u"Ctrl Enter"_s, false, this);
    // Beside the buttons the summary and the signer line are cut with an ellipsis first.
    for (QLabel *label : {m_summary, m_signing})
        label->setMinimumWidth(1);
    connect(m_clear, &QPushButton::clicked, this, [this] { selectionOf(m_services)->selectAll({}); });
    connect(m_send, &QPushButton::clicked, this, [this] { detach(signAndSendSelected(this, m_services), sendBarsLog()); });

    Container &c = services.container();
    auto runs = c.read(services.invoices.signAndSendProvider);
    // A change in the run, in whether remote signing is active or in the signers' status leads to
    // the same full refresh, so none of them needs its own partial update.
    connect(runs.get(), &SignAndSendController::changed, this, &DraftSendBar::refresh);
    m_subscriptions.push_back(c.listen<bool>(services.signing.remoteSigningActive, [this](const bool &) { refresh(); }));
    m_subscriptions.push_back(c.listen<AsyncValue<std::optional<CloudSigningStatus>>>(
        services.signing.cloudSignersProvider, [this](const auto &) { refresh(); }));
    refreshTheme();
    refresh();
}

void DraftSendBar::setSelected(QList<DraftSummary> selected)
{
    m_selected = std::move(selected);
    refresh();
}

QString DraftSendBar::signerLine() const
{
    // Asks for visibility relative to the bar, so the answer is right even while the bar itself
    // isn't on screen.
    return m_online->isVisibleTo(this) ? m_online->text() : QString();
}

std::optional<QColor> DraftSendBar::dotColor() const
{
    return m_dot;
}

// The one place that brings the bar up to date: it reads the signing state, the run and the window
// size, fills in the texts, and rebuilds the layout only if the size class has changed. Calling it
// more often than needed is harmless to the layout.
void DraftSendBar::refresh()
{
    Container &c = m_services.container();
    const AppLocalizations &l10n = activeL10n();
    m_compact = WindowSize::of(this) == WindowSize::compact;
    const bool remote = c.read(m_services.signing.remoteSigningActive);
    std::optional<QString> signer;
    std::optional<CloudSigner> primary;
    if (remote) {
        const auto now = c.read(m_services.signing.cloudSignersProvider);
        // Two levels can be empty here: the provider may have no value yet, and its value may hold
        // no status. In either case, or without a primary signer, the last known status is tried,
        // and after that a general name is used.
        if (now.value && *now.value)
            primary = (*now.value)->primary();
        if (!primary) {
            if (const auto known = c.read(m_services.signing.knownSignerStatus))
                primary = known->primary();
        }
        signer = Formats::isolate(primary ? primary->name : kCloudSigner.text(l10n));
    }
    const bool busy = c.read(m_services.invoices.signAndSendProvider)->busy();
    m_texts = sendBarTexts(m_selected, signer, m_compact, l10n);
    const int n = int(m_selected.size());
    m_summary->setText(m_texts.summary);
    m_signing->setText(m_texts.signing);
    // The compact bar keeps this line even with nothing selected; the wide one shows it from the
    // first selected draft.
    m_signing->setVisible(m_compact || n >= 1);
    m_dot.reset();
    if (remote && m_texts.signs) {
        const J8Tokens &t = tokens();
        // The success colour also covers the case where no primary signer is known; the warning
        // colour needs a known signer that isn't ready.
        m_dot = !primary || primary->isReady() ? StatusColors::of(this).success : t.warningInk;
    }
    const bool dotShown = m_dot && n >= 1;
    m_dotWidget->setVisible(dotShown);
    if (m_dot)
        m_dotWidget->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(m_dot->name()));
    // Only the compact layout has a place for this label, so it must stay hidden in the wide one.
    m_online->setVisible(m_compact && dotShown);
    m_online->setText(signer ? QString(*signer + kOnline.text(l10n)) : QString());
    m_send->setText(m_texts.button);
    m_send->setIcon(themedIcon(IconSubject::send, tokens().onPrimary));
    m_send->setEnabled(n > 0 && !busy);
    m_send->setToolTip(busy ? kWaitForRun.text(l10n) : QString());
    m_keyHint->setVisible(!m_compact);
    m_clear->setText(kClearSelection.text(l10n));
    m_clear->setEnabled(n >= 1);
    m_clear->setVisible(!m_compact);
    m_send->setMinimumHeight(m_compact ? 48 : 44);

    // m_arranged is empty until the first refresh, so that one always builds a layout. Later calls
    // in the same size class stop here, after restyling the labels.
    if (m_arranged == std::optional<bool>(m_compact)) {
        refreshTheme();
        return;
    }
    m_arranged = m_compact;
    // A widget accepts a new layout only once the old one is gone. Deleting it also deletes the
    // nested layouts but not the widgets, which belong to the bar and are placed again below.
    delete layout();
    if (m_compact) {
        auto *column = new QVBoxLayout(this);
        setEdgeMargins(column, 16, 12, 16, 12);
        column->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->addWidget(m_summary, 1);
        top->addWidget(m_dotWidget, 0, Qt::AlignVCenter);
        top->addWidget(m_online);
        column->addLayout(top);
        column->addWidget(m_send);
        m_signing->setAlignment(Qt::AlignHCenter);
        column->addWidget(m_signing);
        m_clear->hide();
        // Undoes the fixed width that the wide layout sets, so the button can fill the column.
        m_send->setSizePolicy(QSizePolicy::Minimum, m_send->sizePolicy().verticalPolicy());
    } else {
        auto *row = new QHBoxLayout(this);
        setEdgeMargins(row, 24, 12, 24, 12);
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(m_summary);
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(m_dotWidget, 0, Qt::AlignVCenter);
        line->addWidget(m_signing, 1);
        texts->addLayout(line);
        row->addLayout(texts, 1);
        // The buttons keep their labels whole.
        for (QPushButton *button : {m_clear, m_send}) {
            button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
            row->addWidget(button);
        }
        row->addWidget(m_keyHint);
        m_signing->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    }
    refreshTheme();
}

void DraftSendBar::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // Only crossing the compact limit matters here. The refresh is queued because it may delete
    // the layout, which shouldn't happen in the middle of a resize; if several are queued, the
    // later ones find the layout already in place.
    if ((WindowSize::of(this) == WindowSize::compact) != m_compact)
        QMetaObject::invokeMethod(this, &DraftSendBar::refresh, Qt::QueuedConnection);
}

void DraftSendBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const J8Tokens &t = tokens();
    // A soft shadow cast upwards, then the surface and its top border.
    for (int i = 0; i < 6; ++i) {
        QColor shade = t.ink;
        shade.setAlpha(10 - i * 2 > 0 ? 10 - i * 2 : 1);
        p.fillRect(QRect(0, 0, width(), 6 - i), shade);
    }
    p.fillRect(rect().adjusted(0, 1, 0, 0), t.surface);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
}

void DraftSendBar::refreshTheme()
{
    const J8Tokens &t = tokens();
    styleLabel(m_summary, bodyFont(this, 14, 600), t.ink);
    styleLabel(m_signing, bodyFont(this, m_compact ? 12 : 12.5), t.inkMuted);
    styleLabel(m_online, bodyFont(this, 12.5), t.inkMuted);
    update();
}

// The texts depend on the selection and the signer as well as the language, so they are all built
// again in refresh().
void DraftSendBar::retranslate()
{
    refresh();
}

// ---- running bar

DraftRunningBar::DraftRunningBar(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    setObjectName(u"runningBar"_s);
    keepMessagesAbove(this);
    auto *row = new QHBoxLayout(this);
    // The left margin leaves room for the painted spinner: 24 before it, 16 for its width and 10
    // between it and the text. It has to change together with the rectangle in paintEvent().
    setEdgeMargins(row, 24 + 16 + 10, 10, 16, 10);
    m_text = barLabel(this);
    m_text->setObjectName(u"runningText"_s);
    row->addWidget(m_text, 1);
    m_show = new QPushButton(this);
    m_show->setObjectName(u"showRun"_s);
    m_show->setProperty("variant", u"text"_s);
    m_show->setAutoDefault(false);
    row->addWidget(m_show);
    connect(m_show, &QPushButton::clicked, this, [this] { detach(showSignAndSend(this, m_services), sendBarsLog()); });
    // A tick every 40 ms turns the spinner by 30 degrees, so a full turn takes 12 ticks, or about
    // half a second.
    startTimer(40);
    refreshTheme();
    retranslate();
}

void DraftRunningBar::setCount(int count)
{
    m_count = count;
    retranslate();
}

QString DraftRunningBar::text() const
{
    return m_text->text();
}

void DraftRunningBar::timerEvent(QTimerEvent *)
{
    // The timer runs for as long as the bar exists; while hidden, the angle simply stands still.
    if (!isVisible())
        return;
    m_angle = (m_angle + 30) % 360;
    update();
}

void DraftRunningBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    p.fillRect(rect(), t.infoSoft);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
    // The spinner is painted, not laid out, so it must be mirrored by hand for right-to-left
    // languages: in a bar 400 wide it starts at 24, or at 360 when mirrored.
    const QRect spinner = QStyle::visualRect(layoutDirection(), rect(), QRect(24, (height() - 16) / 2, 16, 16));
    p.setPen(QPen(t.infoInk, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negative start makes
    // the three-quarter arc turn clockwise. The inset of 1 keeps the pen, 2 wide, inside the 16 by
    // 16 square.
    p.drawArc(QRectF(spinner).adjusted(1, 1, -1, -1), -m_angle * 16, 270 * 16);
}

void DraftRunningBar::refreshTheme()
{
    styleLabel(m_text, bodyFont(this, 14, 500), tokens().infoInk);
    update();
}

void DraftRunningBar::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_text->setText(runningBarText(m_count, l10n));
    m_show->setText(kShow.text(l10n));
}

} // namespace ravlo
