/*
 * Hands any exception that escapes an event handler to AppExceptionRoute as an exception pointer,
 * and then reports that event as unhandled.
 */
#include "exception_report/VelquinApplication.h"

#include "exception_report/AppExceptionRoute.h"

VelquinApplication::VelquinApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool VelquinApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        AppExceptionRoute::raise(std::current_exception());
    }
    return false;
}
