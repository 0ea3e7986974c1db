#include "DormLib/loaders/resmed/resmedSkippedNights.h"

#include "DormLib/common/localClock.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/resmed/resmedFiles.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include <QDebug>

#include <algorithm>
#include <initializer_list>

namespace {

// A file whose name time lies this far before a session's start still belongs to it, as the
// day task groups files.
constexpr qint64 kLeadMs = 600 * 1000;

// Whether a session holds what a signal file of that kind gives: waveforms of a BRP file,
// the therapy signals of a PLD file (not those the flow analysis also derives from a BRP file).
// Other kinds are not judged: a SAD file without an oximeter and an event file without events
// give nothing to hold.
bool holdsKind(Session *s, EDFType type)
{
    if (type == EDF_BRP)
        return s->count(ch::FlowRate) > 0;
    if (type != EDF_PLD)
        return true;
    for (ChannelID code : {ch::MaskPressure, ch::Pressure, ch::EPAP, ch::IPAP, ch::Snore, ch::FLG}) {
        if (s->count(code) > 0)
            return true;
    }
    return false;
}

// Whether the sessions hold every signal file of the night: the night's stored sessions were
// read from it (noted), or one of them spans its start.
bool holdsFiles(const QList<Session *> &sessions, const QStringList &fileNames, const QSet<QString> &noted)
{
    for (const QString &name : fileNames) {
        const EDFType type = lookupEDFType(name);
        if (type != EDF_BRP && type != EDF_PLD)
            continue;
        const qint64 t = qint64(datalogFileStart(name)) * 1000;
        if (t == 0 || noted.contains(name))
            continue;
        bool held = false;
        for (Session *s : sessions) {
            for (const qint64 shift : kOffsetShifts) {
                if (s->realFirst() + shift * 1000 - kLeadMs <= t && t <= s->realLast() + shift * 1000 && holdsKind(s, type)) {
                    held = true;
                    break;
                }
            }
            if (held)
                break;
        }
        if (!held)
            return false;
    }
    return true;
}

} // namespace

void ResmedSkippedNights::start(const QDate &ignoredBefore)
{
    m_ignoredBefore = ignoredBefore;
    m_olderFiles.clear();
    m_olderStrDays.clear();
    m_storedFiles.clear();
}

void ResmedSkippedNights::addOlderFile(const QDate &day, const QString &fileName)
{
    if (!(m_ignoredBefore.isValid() && day < m_ignoredBefore))
        m_olderFiles[day].append(fileName);
}

void ResmedSkippedNights::addOlderStrDay(const QDate &day)
{
    if (!(m_ignoredBefore.isValid() && day < m_ignoredBefore))
        m_olderStrDays.insert(day);
}

void ResmedSkippedNights::addStoredDay(const QDate &day, const QHash<QString, QString> *files)
{
    QStringList &names = m_storedFiles[day];
    if (files)
        names.append(files->keys());
}

QList<QDate> ResmedSkippedNights::report(const Machine *machine, const ImportedFiles *imported,
                                         const QSet<QDate> &noted) const
{
    QSet<QDate> older = m_olderStrDays;
    for (auto it = m_olderFiles.cbegin(); it != m_olderFiles.cend(); ++it)
        older.insert(it.key());
    qDebug().noquote() << QStringLiteral("ResmedSkippedNights::report: passed over %1 nights older than the first "
                                         "day to import and %2 nights already stored")
                              .arg(older.size())
                              .arg(m_storedFiles.size());
    if (!machine)
        return {};

    const QList<Session *> sessions = machine->sessionList().values();
    // Nights noted as read need no clock; sessions stored before notes were kept are placed by theirs.
    QSet<QDate> nightsHeld = noted;
    for (const Session *s : sessions) {
        for (const qint64 shift : kOffsetShifts)
            nightsHeld.insert(datalogNightAt(s->realFirst() + shift * 1000));
    }

    QSet<QDate> lacking;
    for (const QDate &day : m_olderStrDays) {
        if (!nightsHeld.contains(day) && !(imported && imported->knows(day)))
            lacking.insert(day);
    }
    for (const QMap<QDate, QStringList> *nights : {&m_olderFiles, &m_storedFiles}) {
        for (auto it = nights->cbegin(); it != nights->cend(); ++it) {
            QSet<QString> noted;
            if (imported) {
                for (const FileFingerprint &file : imported->files(it.key()))
                    noted.insert(file.fileName.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)
                                     ? file.fileName.chopped(3)
                                     : file.fileName);
            }
            if (!holdsFiles(sessions, it.value(), noted))
                lacking.insert(it.key());
        }
    }
    if (lacking.isEmpty())
        return {};

    QList<QDate> days = lacking.values();
    std::sort(days.begin(), days.end());
    QStringList names;
    for (const QDate &day : std::as_const(days))
        names.append(day.toString(Qt::ISODate));
    qWarning().noquote() << QStringLiteral("ResmedSkippedNights::report: the card holds data the database lacks for "
                                           "%1 nights that were not imported, as they are older than the machine's "
                                           "last imported day or already stored: %2")
                                .arg(days.size())
                                .arg(names.join(QStringLiteral(", ")));
    return days;
}
