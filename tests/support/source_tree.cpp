/*
 * Resolves paths against the compile-time RAVLO_SOURCE_DIR; an absolute path comes back unchanged.
 */
#include "support/source_tree.h"

#include <QDir>

namespace ravlo::test {

QString sourcePath(const QString &relative)
{
    return QDir(QString::fromUtf8(RAVLO_SOURCE_DIR)).filePath(relative);
}

} // namespace ravlo::test
