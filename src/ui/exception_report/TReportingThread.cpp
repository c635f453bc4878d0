/*
 * Keeps a locked list of running threads and carries an exception that ends one of them to the
 * main thread. run() registers the thread, calls Execute() and, if that threw, blocks until the
 * list's handler has returned, and only then takes the thread off the list.
 */
#include "ui/exception_report/TReportingThread.h"

#include "diagnostics/ThrowTracking.h"

#include <QCoreApplication>

ThreadList &ThreadList::instance()
{
    static ThreadList list;
    return list;
}

void ThreadList::add(quint64 threadId, const QString &name, const QString &caption)
{
    QMutexLocker lock(&m_lock);
    m_threads.insert(threadId, {name, caption});
}

void ThreadList::remove(quint64 threadId)
{
    QMutexLocker lock(&m_lock);
    m_threads.remove(threadId);
}

QString ThreadList::describe(quint64 threadId) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_threads.constFind(threadId);
    if (it == m_threads.constEnd())
        return QString();
    // The number is upper-cased before the names go in, so they keep their case: 0x1a2b gives
    // 00001A2B.
    return QStringLiteral("%1 [%2] \"%3\"")
        .arg(QStringLiteral("%1").arg(threadId, 8, 16, QLatin1Char('0')).toUpper(), it->name, it->caption);
}

void ThreadList::setSyncExceptionHandler(ExceptionHandler handler)
{
    QMutexLocker lock(&m_lock);
    m_handler = std::move(handler);
}

void ThreadList::raiseSyncException(TReportingThread *thread)
{
    ExceptionHandler handler;
    {
        QMutexLocker lock(&m_lock);
        // Copied so that it runs outside the lock: m_lock is not recursive, and a handler calling
        // describe() would block itself.
        handler = m_handler;
    }
    if (handler)
        handler(thread);
}

TReportingThread::TReportingThread(const QString &name, const QString &caption, QObject *parent)
    : QThread(parent), m_name(name), m_caption(caption)
{
}

void TReportingThread::run()
{
    m_threadId = ThrowTracking::currentThreadId();
    ThreadList::instance().add(m_threadId, m_name, m_caption);
    try {
        Execute();
    } catch (...) {
        m_pending = std::current_exception();
    }
    // The main thread must be handling events: if it sat in wait() for this thread, neither would
    // go on.
    if (m_pending && QCoreApplication::instance()) {
        // Waits here, still listed, until the main thread has shown it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { ThreadList::instance().raiseSyncException(this); },
            Qt::BlockingQueuedConnection);
    }
    ThreadList::instance().remove(m_threadId);
}
