#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

class QWidget;

namespace ravlo {

// One layer of a drop shadow.
struct ShadowLayer
{
    QColor color;
    QPointF offset;
    qreal blur = 0;

    friend bool operator==(const ShadowLayer &, const ShadowLayer &) = default;
};

// The named colours and shadows of the interface; views read these instead of fixed colours.
struct J8Tokens
{
    QColor canvas, surface, surfaceAlt, surfaceSunken, line, lineStrong;
    QColor ink, inkSoft, inkMuted, primary, onPrimary, accentInk, accentSoft, focusRing;
    QColor sidebar, sidebarSelected, sidebarInk;
    QColor successInk, successSoft, infoInk, infoSoft, warningInk, warningSoft, dangerInk, dangerSoft;
    QColor neutralInk, neutralSoft, inverse;
    QList<ShadowLayer> shadowSmall, shadowLarge;

    static const J8Tokens &light();
    static const J8Tokens &dark();
    // The tokens of the theme in effect for the widget; without one, the built-in set matching the
    // lightness of the widget's window colour.
    static const J8Tokens &of(const QWidget *widget);

    // Channel by channel; the shadows switch to `other`'s at t >= 0.5 (or t not a number).
    J8Tokens lerp(const J8Tokens &other, double t) const;

    friend bool operator==(const J8Tokens &, const J8Tokens &) = default;
};

// The colours of document and receipt states.
struct StatusColors
{
    QColor success, onSuccess, successContainer, onSuccessContainer;
    QColor info, infoContainer, onInfoContainer;
    QColor warningContainer, onWarningContainer, neutralContainer, onNeutralContainer;

    static const StatusColors &light();
    static const StatusColors &dark();
    static const StatusColors &of(const QWidget *widget);

    StatusColors lerp(const StatusColors &other, double t) const;

    friend bool operator==(const StatusColors &, const StatusColors &) = default;
};

// Channel-wise interpolation of two colours (alpha included).
QColor lerpColor(const QColor &a, const QColor &b, double t);
// 0xAARRGGBB as written in the tables.
inline QColor argb(quint32 value) { return QColor::fromRgba(value); }

} // namespace ravlo
