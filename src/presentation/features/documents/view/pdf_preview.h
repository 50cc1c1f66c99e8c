/*
 * Declares the preview screen and the coroutine that opens it. The screen keeps the subscription,
 * the last bytes and the buffer under the PDF document as members, because all of them must
 * outlast the call that set them up.
 */
#pragma once

#include "presentation/app/container/async_value.h"
#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

class QBuffer;
class QPdfDocument;
class QPdfView;
class QPushButton;

namespace ravlo {

class AppServices;
class AsyncValueView;
class PageTitleBar;

// One document's PDF from the authority, all pages, with Save once it has loaded.
class PdfPreviewScreen final : public ThemedWidget
{
    Q_OBJECT
public:
    PdfPreviewScreen(AppServices &services, QString uuid, QString title, QWidget *parent = nullptr);
    ~PdfPreviewScreen() override;

    QString fileName() const;
    QCoro::Task<> save();
    void retry();

    PageTitleBar *titleBar() const { return m_bar; }
    QPushButton *saveButton() const { return m_save; }
    AsyncValueView *body() const { return m_body; }
    QPdfDocument *document() const { return m_document; }

Q_SIGNALS:
    void closeRequested();

protected:
    void refreshTheme() override;
    void retranslate() override;

private:
    void watch();
    void showState(const AsyncValue<QByteArray> &state);

    AppServices &m_services;
    QString m_uuid;
    QString m_title;
    // Its callback captures this, so it is held here and ends with the screen.
    std::optional<Subscription> m_subscription;
    // Empty until the first load succeeds; save() does nothing until then.
    std::optional<QByteArray> m_bytes;
    PageTitleBar *m_bar;
    QPushButton *m_save;
    QPdfDocument *m_document;
    // Null until the first bytes arrive, then replaced with each different PDF.
    QBuffer *m_buffer = nullptr;
    QPdfView *m_view;
    AsyncValueView *m_body;
};

// Shows the preview above the whole window; ends when it is closed.
QCoro::Task<> showPdfPreview(QWidget *context, AppServices &services, QString title, QString uuid);

} // namespace ravlo
