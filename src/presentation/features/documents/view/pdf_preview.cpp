/*
 * Shows one document's PDF as a screen of its own and lets the user export it. The bytes come from
 * a provider keyed by the document's uuid: watch() subscribes to it, each state passes through
 * showState(), and retry() invalidates the provider, so the reload returns by the same path. The
 * last bytes received are kept in m_bytes, which feeds both the viewer and save().
 * showPdfPreview() wraps the screen in a full-window page and waits until that page is closed.
 */
#include "presentation/features/documents/view/pdf_preview.h"

#include "core/logging/logger.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/documents/view/document_texts.h"
#include "presentation/features/receipts/view/receipt_print_screen.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/native_dialogs.h"
#include "presentation/widgets/pdf_view.h"
#include "presentation/widgets/small_actions.h"
#include "presentation/widgets/state_views.h"

#include <QBuffer>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &pdfPreviewLog()
{
    return Logger::get(u"Documents");
}

} // namespace

PdfPreviewScreen::PdfPreviewScreen(AppServices &services, QString uuid, QString title, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_uuid(std::move(uuid)), m_title(std::move(title))
{
    setObjectName(u"pdfPreview"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new PageTitleBar(m_title, this);
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    m_bar->titleLabel()->setTextFormat(Qt::PlainText);
    connect(m_bar, &PageTitleBar::closeRequested, this, &PdfPreviewScreen::closeRequested);
    m_save = new QPushButton(this);
    m_save->setObjectName(u"previewSave"_s);
    m_save->setProperty("variant", u"tonal"_s);
    m_save->hide();
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save(), pdfPreviewLog()); });
    m_bar->addAction(m_save);
    layout->addWidget(m_bar);

    m_document = new QPdfDocument(this);
    m_view = newPdfView(this);
    m_view->setObjectName(u"previewPdf"_s);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setDocument(m_document);
    m_body = new AsyncValueView(m_view, [this] { retry(); }, nullptr, this);
    layout->addWidget(m_body, 1);
    refreshTheme();
    retranslate();
    // Comes last because watch() calls showState() at once, which uses the body, the document and
    // the Save button.
    watch();
}

PdfPreviewScreen::~PdfPreviewScreen()
{
    // The child widgets and the document are deleted only after this body, so the view lets go of
    // the document first and never holds one that is already gone.
    m_view->setDocument(nullptr);
}

QString PdfPreviewScreen::fileName() const
{
    return safeFileName(m_title) + u".pdf"_s;
}

void PdfPreviewScreen::watch()
{
    m_subscription.reset();
    m_subscription = m_services.container().listen<AsyncValue<QByteArray>>(
        m_services.documentDetails.pdfBytesProvider(m_uuid), [this](const AsyncValue<QByteArray> &s) { showState(s); },
        true);
    // Shows the state the provider has now. A repeat of the same bytes does no harm, as
    // showState() loads only bytes that differ.
    showState(m_services.container().read(m_services.documentDetails.pdfBytesProvider(m_uuid)));
}

void PdfPreviewScreen::retry()
{
    m_services.container().invalidate(m_services.documentDetails.pdfBytesProvider(m_uuid));
}

void PdfPreviewScreen::showState(const AsyncValue<QByteArray> &state)
{
    m_body->setState<QByteArray>(state, {});
    // A state without a value, such as a failed reload, leaves the earlier bytes and the Save
    // button in place. Equal bytes are not loaded again, so the open document stays as it is.
    if (state.value && (!m_bytes || *m_bytes != *state.value)) {
        m_bytes = state.value;
        // QPdfDocument reads from the device it was given and does not own it, so it is closed
        // before the old buffer is deleted, and the new buffer has to live as long as the document
        // uses it.
        m_document->close();
        delete m_buffer;
        m_buffer = new QBuffer(this);
        m_buffer->setData(*m_bytes);
        m_buffer->open(QIODevice::ReadOnly);
        m_document->load(m_buffer);
    }
    m_save->setVisible(m_bytes.has_value());
}

QCoro::Task<> PdfPreviewScreen::save()
{
    if (!m_bytes)
        co_return;
    auto saving = exportFile(this, *m_bytes, fileName(), FileTypeGroup{u"PDF"_s, {u"pdf"_s}});
    co_await saving;
}

void PdfPreviewScreen::refreshTheme()
{
    m_save->setIcon(themedIcon(IconSubject::download, tokens().accentInk));
}

void PdfPreviewScreen::retranslate()
{
    m_save->setText(document_texts::kSavePdf.text(activeL10n()));
}

QCoro::Task<> showPdfPreview(QWidget *context, AppServices &services, QString title, QString uuid)
{
    if (!context)
        co_return;
    // The constructor takes the uuid before the title, the reverse of this function. Both are
    // QString, so a swap would still compile.
    auto *screen = new PdfPreviewScreen(services, std::move(uuid), std::move(title));
    QPointer<FullScreenPage> page = new FullScreenPage(context->window(), screen);
    QObject::connect(screen, &PdfPreviewScreen::closeRequested, page.data(), [page] {
        if (page)
            page->close();
    });
    // Also ends when the window takes the page down.
    auto closing = untilClosed(page.data());
    co_await closing;
}

} // namespace ravlo
