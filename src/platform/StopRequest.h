#pragma once

#include <QObject>

// Asks something that serves events while it works (a folder search, a wait
// for a helper program) to end early. The request is made from inside that
// work, by a key or a button the served events deliver.
class StopRequest : public QObject
{
    Q_OBJECT

public:
    explicit StopRequest(QObject *parent = nullptr) : QObject(parent) {}

    bool isRequested() const { return m_requested; }
    void request();
    // Ready for the next piece of work.
    void clear() { m_requested = false; }

Q_SIGNALS:
    // Once per request, for waits that end on it.
    void requested();

private:
    bool m_requested = false;
};
