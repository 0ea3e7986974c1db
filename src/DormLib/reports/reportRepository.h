#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

// One row of the older reports table; id 0 means no row.
struct ReportRecord
{
    qint64 id = 0;
    QString name;
    QString description;
    int display_order = 0;
    bool is_system = false;
    QDateTime created_at;
    QDateTime updated_at;
};

// Access to the older reports table, which the report tree replaced: new databases do not hold
// it, and then every operation fails and returns its failure value. Stateless.
class ReportRepository
{
public:
    qint64 create(const ReportRecord &report);
    bool update(const ReportRecord &report);
    // False for a system report.
    bool remove(qint64 id);
    bool removeReport(qint64 id);
    bool isSystemReport(qint64 id);
    ReportRecord findById(qint64 id);
    QList<ReportRecord> findAll();
    // Display order with 0 last, ties by name without regard to case.
    QList<ReportRecord> findAllOrdered();
    bool exists(const QString &name);
    ReportRecord findByName(const QString &name);
};
