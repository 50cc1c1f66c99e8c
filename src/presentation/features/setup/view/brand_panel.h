#pragma once

#include "presentation/widgets/themed_widget.h"

#include <QPixmap>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class LanguageToggleButton;

// The maker's web address shown at the foot of the brand panel.
inline constexpr char16_t makerWebAddress[] = u"ravlo.app";

// The product's mark: the shipped icon with rounded corners, then its words in Poppins, always
// left to right and faded out where they are cut; on the dark panel the tagline under them.
class Wordmark final : public ThemedWidget
{
    Q_OBJECT
public:
    Wordmark(int size, bool onDark, QWidget *parent = nullptr);

    int markSize() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the icon and the words are drawn, in this widget's coordinates.
    QRect iconRect() const;
    QRect wordsRect() const;
    // The words as one text, in the order they are drawn (left to right).
    static QString words();
    bool wordsCut() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void retranslate() override;

private:
    QFont wordFont(bool bold) const;
    QFont taglineFont() const;
    int wordsWidth() const;
    QString tagline() const;

    int m_size;
    bool m_onDark;
    QPixmap m_icon;
};

// The language toggle restyled for the dark panel: white text, a faint white outline.
class NavyLanguageButton final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit NavyLanguageButton(AppServices &services, QWidget *parent = nullptr);
    LanguageToggleButton *toggle() const { return m_toggle; }

protected:
    void refreshTheme() override;

private:
    LanguageToggleButton *m_toggle;
};

// The dark brand panel of wide windows: the mark, the headline and two points, and at its foot the
// maker's address and the language button; rotated outline squares at the bottom of its end side.
class BrandPanel final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit BrandPanel(AppServices &services, QWidget *parent = nullptr);

    // The gap under the mark: 88 px above 760 px of panel height, else 40.
    int markGap() const;
    static int markGapFor(int panelHeight) { return panelHeight > 760 ? 88 : 40; }
    Wordmark *wordmark() const { return m_mark; }
    QLabel *headline() const { return m_headline; }
    // Where the squares are drawn: the panel's bottom corner on the end side.
    QPointF squaresCentre() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void retranslate() override;
    void refreshTheme() override;

private:
    Wordmark *m_mark;
    QWidget *m_gap;
    QLabel *m_headline;
    QList<QLabel *> m_points;
    QList<QLabel *> m_checks;
    QLabel *m_address;
    NavyLanguageButton *m_language;
    QScrollArea *m_scroll;
};

// The brand row of narrow windows: the mark at the start, the language button at the end.
class BrandLine final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit BrandLine(AppServices &services, QWidget *parent = nullptr);
    Wordmark *wordmark() const { return m_mark; }

private:
    Wordmark *m_mark;
};

} // namespace ravlo
