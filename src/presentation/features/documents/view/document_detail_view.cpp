#include "presentation/features/documents/view/document_detail_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ravlo {

DocumentDetailView::DocumentDetailView(AppServices &, QString uuid, std::function<void()>, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentDetailView"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(uuid, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
}

DocumentDetailView::~DocumentDetailView() = default;

} // namespace ravlo
