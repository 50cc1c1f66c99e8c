#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace ravlo {

class AppServices;

// The detail pane of one authority document; onClose is the screen's close of the pane.
class DocumentDetailView : public QWidget
{
    Q_OBJECT
public:
    DocumentDetailView(AppServices &services, QString uuid, std::function<void()> onClose,
                       QWidget *parent = nullptr);
    ~DocumentDetailView() override;
};

} // namespace ravlo
