#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

// One variety of a report in the older report_contents table; id 0 means no row.
struct ReportContentRecord
{
    qint64 id = 0;
    qint64 report_id = 0;
    QString variety;
    QString description;
    QString query;
    int display_order = 0;
    bool is_system = false;
    QDateTime created_at;
    QDateTime updated_at;
};

// Access to the older report_contents table (see ReportRepository). Stateless.
class ReportContentsRepository
{
public:
    qint64 create(const ReportContentRecord &content);
    bool update(const ReportContentRecord &content);
    // False for system content.
    bool remove(qint64 id);
    bool isSystemContent(qint64 id);
    ReportContentRecord findById(qint64 id);
    QList<ReportContentRecord> findByReportId(qint64 reportId);
    // Display order ascending (0 first), ties by variety without regard to case.
    QList<ReportContentRecord> findByReportIdOrdered(qint64 reportId);
    ReportContentRecord findByReportIdAndVariety(qint64 reportId, const QString &variety);
    bool exists(qint64 reportId, const QString &variety);
    int getContentCount(qint64 reportId);
};
