#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

struct sqlite3_vfs;

// The SQLite VFS of one report run. The run's connection opens its database through it; the
// temporary files SQLite makes for the run's sorts, groupings and temporary indexes count against
// a budget, and their reads and writes fail once it is spent or once the run is to stop, so that
// a step busy with big rows ends without waiting for the next look of the progress handler.
// Every other file and call goes to the default VFS unchanged.
class ReportTempFiles
{
public:
    // stopped: whether the run is to stop (its clock or its Cancel), asked at each read and write.
    ReportTempFiles(qint64 maxBytes, std::function<bool()> stopped);
    ~ReportTempFiles();
    ReportTempFiles(const ReportTempFiles &) = delete;
    ReportTempFiles &operator=(const ReportTempFiles &) = delete;

    // False when no VFS could be registered; the run then must not open its database.
    bool isValid() const;
    // The URI name that opens path read through this VFS (the connection needs URI names).
    QString uri(const QString &path) const;
    qint64 maxBytes() const { return m_maxBytes; }
    // Whether a write was refused because the budget was spent.
    bool exceeded() const { return m_exceeded.load(); }

    struct Budget;

private:
    qint64 m_maxBytes;
    std::atomic<bool> m_exceeded{false};
    std::unique_ptr<Budget> m_budget;
};
