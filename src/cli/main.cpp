// velquin-check: the headless check, a program of its own so that it links
// no widget or GUI library and runs where no display exists. "velquin
// --check ..." hands over to it.
#include "cli/CheckMode.h"
#include "platform/OpenFileLimit.h"

#include <QCoreApplication>

#include <clocale>

int main(int argc, char **argv)
{
    OpenFileLimit::raise();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velquin"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--check"))
        arguments.removeFirst();
    return CheckMode::run(arguments, stdout, stderr);
}
