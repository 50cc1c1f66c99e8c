#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ravlo {

// The shipped interface fonts: registered once at start, then named by the families the theme
// uses ("IBMPlexSansArabic", "Poppins", "IBMPlexMono" and the icon font).
class AppFonts
{
public:
    // The folder of the shipped files: "assets" beside the program, else the source tree's.
    static QString assetsFolder();
    // Registers every font file of assets/fonts; false when one could not be registered (logged).
    static bool registerShipped();

    // The registered family names (the files' own names, which differ from the theme's).
    static QString sansArabic();
    static QString poppins();
    static QString mono();
    static QString icons();

    // A font of a fractional pixel size (QFont takes only whole pixels), with fallbacks in order.
    static QFont make(const QStringList &families, qreal pixelSize, int weight = 400, qreal letterSpacing = 0);
};

} // namespace ravlo
