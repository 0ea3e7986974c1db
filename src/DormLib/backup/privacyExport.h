#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// Writers of de-identified scripts: every row of the filter with profile_id as the placeholder
// and the personal values as NULL. Statements only, no comments. False when the query fails or
// the script cannot be opened.
bool exportPrivacyTable(QSqlDatabase db, const QString &table, const QString &filter, const QStringList &blankColumns,
                        const QString &scriptPath);
// profile_preferences: the value of a row whose key is a personal one becomes NULL.
bool exportPrivacyPreferences(QSqlDatabase db, const QString &filter, const QString &scriptPath);
