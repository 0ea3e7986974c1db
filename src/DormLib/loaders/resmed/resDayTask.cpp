#include "DormLib/loaders/resmed/resDayTask.h"

#include "DormLib/import/edfInfo.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/resmed/resmedChannels.h"
#include "DormLib/loaders/resmed/resmedDay.h"
#include "DormLib/loaders/resmed/resmedFiles.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/resmed/resmedSessionSettings.h"
#include "DormLib/loaders/resmed/resmedStr.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMap>
#include <QMultiMap>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

const QString kUnusable = QStringLiteral("its header or data could not be used");

struct SessionGroup
{
    quint32 start = 0;
    quint32 end = 0;
    QMultiMap<quint32, QString> files; // start second -> file name
    Session *session = nullptr;
    int period = -1; // the STR record's mask pair it began as
};

QString sessionDateText(SessionID id)
{
    return QStringLiteral("[")
        + QDateTime::fromSecsSinceEpoch(qint64(id), EDFInfo::timeZone).toString(QStringLiteral("MMM dd, yyyy hh:mm:ss"))
        + QStringLiteral("]");
}

// The settings of the nearest earlier day of the machine: the profile's days and the sessions
// handed over earlier in this import, which are not filed yet. Call under the session lock.
std::optional<QHash<ChannelID, QVariant>> earlierSettings(ResmedLoader *loader, Machine *machine, const QDate &date)
{
    QDate foundDate;
    const Session *found = nullptr;
    if (p_profile) {
        const QMap<QDate, Day *> &days = p_profile->dayMap();
        auto it = days.lowerBound(date);
        while (it != days.cbegin()) {
            --it;
            Day *day = it.value();
            if (!day || !day->hasMachine(machine))
                continue;
            const QList<Session *> sessions = day->getSessions(MT_CPAP, false);
            if (sessions.isEmpty())
                continue;
            found = sessions.first();
            foundDate = it.key();
            break;
        }
    }

    QDate queuedDate;
    const Session *queued = nullptr;
    for (const Session *s : loader->queuedSessions()) {
        if (s->machine() != machine || s->type() != MT_CPAP || !s->enabled())
            continue;
        const QDate d = datalogNightAt(s->realFirst());
        if (!d.isValid() || d >= date)
            continue;
        if (!queued || d > queuedDate || (d == queuedDate && s->realFirst() < queued->realFirst())) {
            queued = s;
            queuedDate = d;
        }
    }
    if (queued && (!found || queuedDate > foundDate))
        found = queued;

    if (!found)
        return std::nullopt;
    return found->settings();
}

// Two groups of one day with the same start would build two sessions with one id: a group
// widened to an earlier start takes in the group that already starts there.
void mergeGroupsOfOneStart(QList<SessionGroup> &groups)
{
    for (int i = 0; i < groups.size(); ++i) {
        for (int j = int(groups.size()) - 1; j > i; --j) {
            if (groups.at(j).start != groups.at(i).start)
                continue;
            groups[i].end = std::max(groups.at(i).end, groups.at(j).end);
            groups[i].files.unite(groups.at(j).files);
            groups.removeAt(j);
        }
    }
}

// A session of the STR record alone, over pieces of mask time (seconds, in time order); pieces
// apart from each other are its mask-on slices.
Session *summarySession(Machine *mach, const STRRecord &str, const QList<QPair<quint32, quint32>> &pieces)
{
    auto *sess = new Session(mach, SessionID(pieces.first().first));
    sess->set_first(qint64(pieces.first().first) * 1000);
    sess->set_last(qint64(pieces.last().second) * 1000);
    if (pieces.size() > 1) {
        for (const auto &piece : pieces)
            sess->slices().append(SessionSlice(qint64(piece.first) * 1000, qint64(piece.second) * 1000));
    }
    applySTRSettings(sess, str);
    applySTRSummary(sess, str);
    sess->setSummaryOnly(true);
    sess->s_changed = true;
    sess->setEventsLoaded(true);
    return sess;
}

// A signal file that could not be used (a copy interrupted inside a record) still tells where its
// recording began: the session starts there, as the whole file would start it, so that the reading
// is held against the stored recording of that start rather than taken for another one.
void startWhereUnreadFileDoes(Session *sess, const QString &path)
{
    const EDFDuration span = getEDFDuration(path);
    const qint64 start = qint64(span.start) * 1000;
    if (span.start > 0 && (sess->realFirst() == 0 || start < sess->realFirst()))
        sess->set_first(start);
}

} // namespace

bool usableMaskPair(quint32 on, quint32 off)
{
    return on != 0 && off != 0 && off > on;
}

void ResDayTask::run()
{
    const STRRecord &str = resday->str;

    if (!resday->files || resday->files->isEmpty()) {
        if (!str.date.isValid() || str.date > QDate::currentDate()) {
            qDebug() << "No edf files in resday" << resday->date << "and the str date is inValid";
            return;
        }
        const int pairs = int(std::min(str.maskon.size(), str.maskoff.size()));
        QSet<quint32> used;
        for (int i = 0; i < pairs; ++i) {
            const quint32 on = str.maskon.at(i);
            const quint32 off = str.maskoff.at(i);
            if (on == off)
                continue;
            if (!usableMaskPair(on, off) || used.contains(on)) {
                qWarning() << "Skipping an unusable mask pair of" << resday->date << "in STR.edf: on" << on << "off" << off;
                continue;
            }
            used.insert(on);
            saveSummary(summarySession(mach, str, {{on, off}}), i);
        }
        saveUnlistedMaskTime({}, 0);
        return;
    }

    QHash<QString, FileFingerprint> fingerprintOf;
    for (auto file = resday->files->cbegin(); file != resday->files->cend(); ++file) {
        resday->fingerprints.append(ImportedFiles::of(QFileInfo(file.value())));
        fingerprintOf.insert(file.key(), resday->fingerprints.last());
    }
    for (const QString &path : std::as_const(resday->headerOnly))
        resday->fingerprints.append(ImportedFiles::of(QFileInfo(path)));

    // Mask periods of the STR record are the first candidates.
    QList<SessionGroup> sessionGroups;
    if (str.date.isValid()) {
        const int pairs = int(std::min(str.maskon.size(), str.maskoff.size()));
        for (int i = 0; i < pairs; ++i) {
            if (usableMaskPair(str.maskon.at(i), str.maskoff.at(i)))
                sessionGroups.append(SessionGroup{str.maskon.at(i), str.maskoff.at(i), {}, nullptr, i});
        }
    }

    QMap<quint32, QString> eveFiles;
    QMap<quint32, QString> cslFiles;
    for (auto entry = resday->files->cbegin(); entry != resday->files->cend(); ++entry) {
        const QString &name = entry.key();
        const EDFType type = lookupEDFType(name);
        const quint32 t = datalogFileStart(name);
        if (type == EDF_CSL) {
            cslFiles.insert(t, name);
            continue;
        }
        if (type == EDF_EVE) {
            eveFiles.insert(t, name);
            continue;
        }

        bool placed = false;
        for (SessionGroup &group : sessionGroups) {
            if (group.start <= t && t < group.end) {
                group.files.insert(t, name);
                placed = true;
                break;
            }
        }
        if (placed)
            continue;

        // Outside every period: the recorded span decides, as long as the name time is at most
        // 600 s before the period.
        const EDFDuration span = getEDFDuration(entry.value());
        for (int g = int(sessionGroups.size()) - 1; g >= 0; --g) {
            SessionGroup &group = sessionGroups[g];
            if (!(group.start < span.end && span.start < group.end))
                continue;
            if (t < group.start && group.start - t >= 601)
                continue;
            group.start = std::min(group.start, span.start);
            group.end = std::max(group.end, span.end);
            group.files.insert(t, name);
            placed = true;
            break;
        }
        if (!placed && span.start != span.end) {
            SessionGroup group{span.start, span.end, {}, nullptr, -1};
            group.files.insert(t, name);
            sessionGroups.append(group);
        } else if (!placed) {
            // getEDFDuration has said why.
            loader->noteSkippedFile(entry.value(), QStringLiteral("its header gives no usable recording span"),
                                    resday->date);
        }
    }

    mergeGroupsOfOneStart(sessionGroups);

    if (sessionGroups.isEmpty()) {
        qDebug() << "No sessionGroups  for" << resday->date << "FINSIHED";
        return;
    }

    for (SessionGroup &group : sessionGroups) {
        if (group.files.isEmpty())
            continue;
        auto *sess = new Session(mach, SessionID(group.start));
        group.session = sess;

        for (auto file = group.files.cbegin(); file != group.files.cend(); ++file) {
            const QString &name = file.value();
            const QString path = resday->files->value(name);
            bool loaded = true;
            switch (lookupEDFType(name)) {
            case EDF_BRP:
                loaded = loader->LoadBRP(sess, path);
                break;
            case EDF_PLD:
                loaded = loader->LoadPLD(sess, path);
                break;
            case EDF_SAD:
                loaded = loader->LoadSAD(sess, path);
                break;
            case EDF_AEV:
                break;
            default:
                qWarning() << "Unrecognized file type for" << name;
                break;
            }
            // The loaders have said why.
            if (!loaded) {
                loader->noteSkippedFile(path, kUnusable, resday->date);
                startWhereUnreadFileDoes(sess, path);
            }
        }

        // Every session of the day gets all of its event files; the loaders keep what falls inside.
        for (const QString &name : std::as_const(eveFiles)) {
            const QString path = resday->files->value(name);
            if (!loader->LoadEVE(sess, path))
                loader->noteSkippedFile(path, kUnusable, resday->date);
        }
        for (const QString &name : std::as_const(cslFiles)) {
            const QString path = resday->files->value(name);
            if (!loader->LoadCSL(sess, path))
                loader->noteSkippedFile(path, kUnusable, resday->date);
        }

        if (eveFiles.isEmpty()) {
            for (ChannelID code : {ch::Obstructive, ch::ClearAirway, ch::Apnea, ch::Hypopnea})
                sess->AddEventList(code, EventListType::Event, false, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F);
        }

        sess->setSummaryOnly(false);
        sess->s_changed = true;
        sess->setEventsLoaded(true);

        if (sess->realLast() <= sess->realFirst()) {
            qDebug() << "Session" << sess->session() << sessionDateText(sess->session()) << "has zero duration"
                     << QStringLiteral("Start: %1").arg(sess->realFirst(), 0, 16)
                     << QStringLiteral("End: %1").arg(sess->realLast(), 0, 16);
        }

        if (str.date.isValid()) {
            resday->str.sessionid = sess->session();
            applySTRSettings(sess, str);
        } else {
            bool copied = false;
            {
                QMutexLocker lock(&loader->sessionLock());
                if (const auto settings = earlierSettings(loader, mach, resday->date)) {
                    sess->settings() = *settings;
                    copied = true;
                }
            }
            sess->setNoSettings(true);
            if (!copied && sess->channelDataExists(ch::Pressure)) {
                qDebug() << "Guessing the PAP mode...";
                guessPAPMode(sess);
            }
        }

        sess->UpdateSummaries();

        if (sess->realFirst() != 0 && sess->realLast() != 0) {
            // Its own files and the night's event files, which every session of the night reads.
            QList<FileFingerprint> sources;
            for (const QString &name : std::as_const(group.files))
                sources.append(fingerprintOf.value(name));
            for (const QMap<quint32, QString> *shared : {&eveFiles, &cslFiles}) {
                for (const QString &name : *shared)
                    sources.append(fingerprintOf.value(name));
            }
            resday->sessionSources.append({sess->session(), sources});
            // Handed over with its event lists: they are stored after the tasks have run.
            handOver(sess);
        } else {
            qWarning() << "Skipping future or absent date session:" << sess->session()
                       << sessionDateText(sess->session()) << "\noriginal date is"
                       << resday->date.toString(Qt::TextDate) << "session realFirst" << sess->realFirst()
                       << "realLast" << sess->realLast();
            delete sess;
        }
        group.session = nullptr;
    }

    // Periods of the record that no recording covers keep their mask time as summaries, as on a
    // day without files: a period is not lost for want of its files.
    if (!str.date.isValid())
        return;
    QList<QPair<quint32, quint32>> recorded;
    for (const SessionGroup &group : std::as_const(sessionGroups)) {
        if (!group.files.isEmpty())
            recorded.append({group.start, group.end});
    }
    const auto overlapsAny = [](const QList<QPair<quint32, quint32>> &spans, quint32 start, quint32 end) {
        return std::any_of(spans.cbegin(), spans.cend(), [&](const QPair<quint32, quint32> &span) {
            return span.first < end && start < span.second;
        });
    };
    for (const SessionGroup &group : std::as_const(sessionGroups)) {
        // The groups without files are the record's own periods, as it gives them.
        if (group.files.isEmpty() && !overlapsAny(recorded, group.start, group.end))
            saveSummary(summarySession(mach, str, {{group.start, group.end}}), group.period);
    }
    QList<QPair<quint32, quint32>> pairs;
    for (int i = 0; i < str.maskon.size() && i < str.maskoff.size(); ++i) {
        if (usableMaskPair(str.maskon.at(i), str.maskoff.at(i)))
            pairs.append({str.maskon.at(i), str.maskoff.at(i)});
    }
    // Recordings outside every listed period are periods the record does not list.
    const int recordedUnlisted = int(std::count_if(recorded.cbegin(), recorded.cend(), [&](const auto &span) {
        return !overlapsAny(pairs, span.first, span.second);
    }));
    saveUnlistedMaskTime(recorded, recordedUnlisted);
}

void ResDayTask::saveUnlistedMaskTime(const QList<QPair<quint32, quint32>> &recorded, int recordedUnlisted)
{
    // A busy day's record lists only its first periods: the time of the others is one more
    // session, so the day's hours are what the record says.
    const STRRecord &str = resday->str;
    const QList<QPair<quint32, quint32>> unlisted = strUnlistedMaskTime(str, recorded);
    if (unlisted.isEmpty())
        return;
    Session *sess = summarySession(mach, str, unlisted);
    sess->settings()[RMS9_UnlistedPeriods] = std::max(1, strUnlistedPeriodCount(str) - recordedUnlisted);
    saveSummary(sess, -1);
}

void ResDayTask::saveSummary(Session *sess, int period)
{
    resday->sessionSources.append({sess->session(), {strPeriodSource(resday->str, period)}});
    handOver(sess);
}

void ResDayTask::handOver(Session *sess)
{
    if (loader->holdsReadingsOf(resday->date))
        loader->holdReading(resday->date, sess);
    else
        saveCallback(loader, sess);
}
