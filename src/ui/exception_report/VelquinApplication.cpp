#include "ui/exception_report/VelquinApplication.h"

#include "ui/exception_report/AppExceptionRoute.h"

VelquinApplication::VelquinApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

bool VelquinApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The route contains its own failures; this is the last line.
        try {
            AppExceptionRoute::raise(std::current_exception());
        } catch (...) {
        }
    }
    return false;
}
