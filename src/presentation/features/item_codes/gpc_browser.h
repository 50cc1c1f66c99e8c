#pragma once

#include <QUrl>

namespace ravlo {

// GS1's public browser of the GPC bricks, where a user looks up the brick of an item; opened in
// the system browser through openExternalLink by the code sheet and the defaults page.
inline QUrl gpcBrowserAddress()
{
    return QUrl(QStringLiteral("https://gpc-browser.gs1.org/"));
}

} // namespace ravlo
