#pragma once

#include "presentation/features/invoice_editor/editor_scope.h"

#include <QWidget>

namespace ravlo {

// A section of the invoice editor. It keeps no document state: the screen hands it the current
// scope on every change of the editor's state, and it updates its widgets in place.
class EditorSection : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setScope(const EditorScope &scope) = 0;
};

} // namespace ravlo
