#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QThread>

#include <exception>
#include <functional>

class TReportingThread;

// The process-wide list of threads whose failures are reported. A thread in
// it that ends its work with an exception is handed to the main thread,
// which raises the list's synchronised-exception event.
class ThreadList
{
public:
    using ExceptionHandler = std::function<void(TReportingThread *thread)>;

    static ThreadList &instance();

    void add(quint64 threadId, const QString &name, const QString &caption);
    void remove(quint64 threadId);
    // "%08X [name] "caption"", or empty for a thread not in the list.
    QString describe(quint64 threadId) const;

    void setSyncExceptionHandler(ExceptionHandler handler);
    // Runs on the main thread.
    void raiseSyncException(TReportingThread *thread);

private:
    ThreadList() = default;
    struct Entry
    {
        QString name;
        QString caption;
    };
    mutable QMutex m_lock;
    QHash<quint64, Entry> m_threads;
    ExceptionHandler m_handler;
};

// A thread that registers itself in the list while it runs. Its work is
// Execute(); an exception that ends it is reported from the main thread
// while this thread waits.
class TReportingThread : public QThread
{
    Q_OBJECT

public:
    TReportingThread(const QString &name, const QString &caption, QObject *parent = nullptr);

    quint64 threadId() const { return m_threadId; }
    std::exception_ptr pendingException() const { return m_pending; }

protected:
    virtual void Execute() = 0;

private:
    void run() final;

    QString m_name;
    QString m_caption;
    quint64 m_threadId = 0;
    std::exception_ptr m_pending;
};
