#pragma once

#include "presentation/widgets/staged_form_controller.h"
#include "presentation/widgets/themed_widget.h"

#include <QAbstractButton>
#include <QPointer>
#include "presentation/layout/gutter_scroll_area.h"

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class FormDetail;
class DashedOutline;

// The button that shows or hides a stage's optional fields.
class OptionalFieldsToggle final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit OptionalFieldsToggle(QWidget *parent = nullptr);
    void setState(bool shown, const std::optional<QString> &label, int filled, bool compact);
    QString labelText() const;
    QString filledText() const;
    bool tagShown() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void restyle();

    bool m_shown = false;
    bool m_compact = false;
    QLabel *m_icon;
    QLabel *m_label;
    QLabel *m_tag;
    QLabel *m_filled;
};

// The page of one stage: the banners, the stage's content (built once) under its FormDetail, or
// the placeholder of an all-optional stage, and the optional-fields toggle; it scrolls by itself
// and keeps its scroll position while hidden.
class StagePage final : public GutterScrollArea
{
    Q_OBJECT
public:
    StagePage(const FormStage &stage, StagedFormController *controller, QWidget *parent = nullptr);

    // Brings the page up to the stage's latest values and the form's state.
    void refresh(const FormStage &stage, bool enabled, bool wide, bool compact);
    // Replaces the banners above the content.
    void setBanners(const QList<QWidget *> &banners);

    QString stageId() const { return m_stage.id; }
    // The content as built by the stage's builder (null before it is needed).
    QWidget *content() const { return m_content; }
    FormDetail *detail() const { return m_detail; }
    bool placeholderShown() const;
    QPushButton *placeholderButton() const { return m_placeholderButton; }
    OptionalFieldsToggle *toggle() const { return m_toggle; }
    bool contentEnabled() const;

protected:
    bool event(QEvent *event) override;

private:
    void ensureContent();
    void refreshTexts();

    FormStage m_stage;
    QPointer<StagedFormController> m_controller;
    bool m_enabled = true;
    bool m_wide = false;
    bool m_compact = false;
    QWidget *m_column;
    QVBoxLayout *m_layout;
    QWidget *m_bannerBox;
    QVBoxLayout *m_bannerLayout;
    FormDetail *m_detail = nullptr;
    QWidget *m_content = nullptr;
    DashedOutline *m_placeholder;
    QLabel *m_placeholderText;
    QLabel *m_placeholderTitle;
    QPushButton *m_placeholderButton;
    QWidget *m_placeholderTile;
    QWidget *m_toggleRow;
    OptionalFieldsToggle *m_toggle;
};

} // namespace ravlo
