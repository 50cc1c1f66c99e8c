#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravlo"));
    QTextStream(stdout) << QStringLiteral("ravlo: the application window is not built yet; the core libraries are.\n");
    return 0;
}
