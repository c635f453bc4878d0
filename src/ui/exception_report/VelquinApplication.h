#pragma once

#include <QApplication>

// The application object: catches whatever escapes an event handler and
// raises the application's exception event, then goes on with the next event.
class VelquinApplication : public QApplication
{
    Q_OBJECT

public:
    VelquinApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
