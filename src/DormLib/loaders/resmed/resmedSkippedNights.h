#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class ImportedFiles;
class Machine;

// The nights of a card an import passes over by rule: DATALOG files and STR days older than
// the first day to import, and days whose stored sessions are kept as they are. The rules
// stay; what this adds is a count, and a warning when the card holds data of such a night
// that the database lacks (an older card imported after a newer one, a night stored without
// one of its files), since those nights are not imported later either.
class ResmedSkippedNights
{
public:
    // Begins an import. Days before ignoredBefore (the user's cut-off for older sessions, when
    // valid) are left out on purpose and never noted.
    void start(const QDate &ignoredBefore);

    // A DATALOG file of a day before the first day to import.
    void addOlderFile(const QDate &day, const QString &fileName);
    // A day of use in the card's STR.edf before the first day to import.
    void addOlderStrDay(const QDate &day);
    // A day of the card whose stored sessions are kept; files maps file names to paths (may be null).
    void addStoredDay(const QDate &day, const QHash<QString, QString> *files);

    // Logs how many nights were passed over and warns, naming them, about those whose data
    // machine does not hold: neither its imports noted their files (imported, may be null) or
    // sessions read from them (noted), nor do its sessions span them. Returns the days of that warning.
    QList<QDate> report(const Machine *machine, const ImportedFiles *imported = nullptr,
                        const QSet<QDate> &noted = {}) const;

private:
    QDate m_ignoredBefore;
    QMap<QDate, QStringList> m_olderFiles;
    QSet<QDate> m_olderStrDays;
    QMap<QDate, QStringList> m_storedFiles;
};
