#pragma once

// Header-only, so that the benchmarks (which do not link the test support library) can use it too.

#include "DormLib/database/databaseManager.h"

#include <QSqlDriver>
#include <QThread>
#include <QVariant>

#include <atomic>

#include <dlfcn.h>

// Watches the statements SQLite starts on DatabaseManager's shared connection while it lives:
// how many, and how many on a thread other than the one that made the watch (the connection's
// thread). It reaches SQLite's trace hook through the library Qt's driver has already loaded, so
// nothing links against SQLite. Inactive (active() false) when the hook cannot be reached.
class StatementTrace
{
public:
    StatementTrace()
        : m_thread(QThread::currentThread())
    {
        void *library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        m_trace = library ? reinterpret_cast<TraceFunction>(dlsym(library, "sqlite3_trace_v2")) : nullptr;
        const QVariant handle = DatabaseManager::instance().database().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_db = *static_cast<void *const *>(handle.constData());
        if (active())
            m_trace(m_db, kTraceStatement, &StatementTrace::onTrace, this);
    }
    ~StatementTrace()
    {
        if (active())
            m_trace(m_db, 0, nullptr, nullptr);
    }
    StatementTrace(const StatementTrace &) = delete;
    StatementTrace &operator=(const StatementTrace &) = delete;

    bool active() const { return m_trace && m_db; }
    // Statements started since the watch began or was reset; statements of triggers not counted.
    qint64 count() const { return m_count; }
    qint64 offThreadCount() const { return m_offThread; }
    void reset()
    {
        m_count = 0;
        m_offThread = 0;
    }

private:
    // SQLite's trace hook and its mask bit for "a statement starts".
    using TraceFunction = int (*)(void *, unsigned, int (*)(unsigned, void *, void *, void *), void *);
    static constexpr unsigned kTraceStatement = 0x01;

    static int onTrace(unsigned, void *context, void *, void *sql)
    {
        auto *self = static_cast<StatementTrace *>(context);
        // Statements run by triggers are reported with a leading comment; they are not the caller's.
        const char *text = static_cast<const char *>(sql);
        if (text && qstrncmp(text, "--", 2) == 0)
            return 0;
        ++self->m_count;
        if (QThread::currentThread() != self->m_thread)
            ++self->m_offThread;
        return 0;
    }

    QThread *m_thread;
    TraceFunction m_trace = nullptr;
    void *m_db = nullptr;
    std::atomic<qint64> m_count{0};
    std::atomic<qint64> m_offThread{0};
};
