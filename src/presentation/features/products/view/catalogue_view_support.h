#pragma once

#include "l10n/tx.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/icon_subject.h"
#include "presentation/theme/j8_tokens.h"

#include <QFont>
#include <QString>

#include <cstdint>

class QLabel;
class QPainter;
class QPushButton;
class QToolButton;
class QWidget;

namespace ravlo {

class AppServices;

// The interface language as the catalogue's names take it: "ar" or "en".
QString catalogueLanguage();
// A font of the theme's role at a size and weight.
QFont catalogueFont(const QWidget *widget, qreal size, int weight = 400);
// A plain-text label.
QLabel *plainLabel(QWidget *parent = nullptr);
// A flat text button with an icon, as the panels' head actions are.
QPushButton *textButton(QWidget *parent = nullptr);
// The ARGB colour of a category.
QColor categoryColour(std::uint32_t argb);

inline constexpr Tx requiredText{u"Required", u"مطلوب"};
inline constexpr Tx deleteText{u"Delete", u"حذف"};
inline constexpr Tx notCategorizedText{u"Not categorized", u"بدون فئة"};
inline constexpr Tx nameText{u"Name", u"الاسم"};
inline constexpr Tx arabicNameText{u"Arabic name", u"الاسم بالعربية"};
inline constexpr Tx itemCodeText{u"Item code", u"كود الصنف"};
inline constexpr Tx approvedCodeHint{u"One of your approved codes: it decides what ETA sees",
                                     u"أحد أكوادك المعتمدة: هو ما تراه المصلحة"};
inline constexpr Tx categoryText{u"Category", u"الفئة"};

} // namespace ravlo

#include <QAbstractButton>

namespace ravlo {

// The on/off switch of the catalogue: a track with a knob, on at the end side.
class TillSwitch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TillSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }
    // Paints a switch into a rectangle, for rows drawn by a delegate too.
    static void paint(QPainter &painter, const QRect &rect, bool on, bool rtl, const J8Tokens &tokens);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo
