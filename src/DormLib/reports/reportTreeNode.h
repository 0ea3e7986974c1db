#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One row of report_tree: a root ("System" or "User"), a folder or a report. id 0 means no node.
struct ReportTreeNode
{
    qint64 id = 0;
    qint64 parentId = 0;      // 0: no parent, stored as NULL
    QString name;
    QString nodeType;         // "root", "folder" or "report"
    QString source;           // "system" or "user"
    QString description;      // empty: stored as NULL
    QString query;            // empty: stored as NULL
    int displayOrder = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
};
