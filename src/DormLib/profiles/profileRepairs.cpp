#include "DormLib/profiles/profile.h"

#include "DormLib/common/progressDialog.h"
#include "DormLib/database/dailySummaryRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/respiratoryEventsRepository.h"
#include "DormLib/database/sessionRepository.h"
#include "DormLib/model/day.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/oximetryEvents.h"
#include "DormLib/model/session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QSet>

#include <algorithm>

namespace {

constexpr ChannelID kPulseChannel = 0x1800;
constexpr ChannelID kSpO2Channel = 0x1801;

void startProgress(ProgressDialog *progress, const char *message, int maximum)
{
    if (!progress)
        return;
    progress->setMessage(QCoreApplication::translate("Profile", message));
    progress->setProgressMax(maximum);
    progress->setProgressValue(0);
}

void advance(ProgressDialog *progress, int value)
{
    if (!progress)
        return;
    progress->setProgressValue(value);
    QCoreApplication::processEvents();
}

// Joins the caller's transaction, or begins one this repair then owns.
bool beginOwnTransaction()
{
    DatabaseManager &db = DatabaseManager::instance();
    return !db.isInTransaction() && db.transaction();
}

// Ends a transaction the repair owns: rolled back when some sessions failed, else committed.
// False, with the repair's warning, when its work did not reach the database.
bool endOwnTransaction(int failed, const char *repair, const char *rolledBack, const char *commitFailed)
{
    DatabaseManager &db = DatabaseManager::instance();
    if (failed > 0) {
        db.rollback();
        qWarning() << repair << failed << rolledBack;
        return false;
    }
    if (!db.commit()) {
        qWarning() << repair << commitFailed;
        return false;
    }
    return true;
}

// Marks the session changed and writes it with its events.
bool storeChanged(Session *session)
{
    session->setChanged(true);
    session->setEventsLoaded(true);
    return session->Store(session->machine()->getDataPath());
}

} // namespace

bool Profile::repairRespiratoryEvents(qint64 profileId, ProgressDialog *progress)
{
    const QList<qint64> ids = RespiratoryEventsRepository().findSessionsWithExcessRows(profileId);
    if (ids.isEmpty())
        return true;
    qDebug() << "Profile::repairRespiratoryEvents() -" << ids.size()
             << "sessions have duplicate or stale respiratory_events rows - rebuilding";

    QHash<qint64, Session *> index;
    for (Machine *machine : std::as_const(m_machlist)) {
        for (Session *session : std::as_const(machine->m_sessions)) {
            if (session->databaseId() > 0)
                index.insert(session->databaseId(), session);
        }
    }
    startProgress(progress, "Repairing Respiratory Event Records", int(ids.size()));
    const bool owned = beginOwnTransaction();

    int rebuilt = 0, failed = 0, notLoaded = 0, handled = 0;
    for (qint64 id : ids) {
        Session *session = index.value(id, nullptr);
        if (!session) {
            ++notLoaded;
        } else {
            const bool hadEvents = session->eventsLoaded();
            if (session->OpenEvents() && session->StoreRespiratoryEvents())
                ++rebuilt;
            else
                ++failed;
            if (!hadEvents)
                session->FreeEvents();
        }
        if (++handled % 10 == 0)
            advance(progress, handled);
    }

    if (owned
        && !endOwnTransaction(failed, "Profile::repairRespiratoryEvents() -",
                              "sessions failed to rebuild; rolled back, will retry on next load",
                              "commit failed; no rows were repaired"))
        return false;
    qDebug() << "Profile::repairRespiratoryEvents() - rebuilt" << rebuilt << "sessions," << failed << "failed,"
             << notLoaded << "not loaded";
    return failed == 0 && notLoaded == 0;
}

bool Profile::repairBmcSessionEnds(qint64 profileId, ProgressDialog *progress)
{
    bool ok = false;
    const QHash<qint64, qint64> waveformEnd =
        SessionRepository().findSessionsEndingAfterWaveform(profileId, QStringLiteral("BMC"), 60000, &ok);
    if (!ok)
        return false;
    if (waveformEnd.isEmpty())
        return true;

    struct Trim
    {
        Session *session;
        Day *day;
        qint64 newEnd;
    };
    QList<Trim> trims;
    int found = 0;
    constexpr qint64 kSlack = 180000;
    for (Machine *machine : std::as_const(m_machlist)) {
        if (machine->loaderName() != QLatin1String("BMC"))
            continue;
        for (Day *day : std::as_const(machine->m_days)) {
            if (!day)
                continue;
            QList<Session *> own;
            for (Session *s : day->sessions()) {
                if (s && s->machine() == machine)
                    own.append(s);
            }
            const auto endOf = [&](const Session *s) {
                return waveformEnd.contains(s->databaseId()) ? waveformEnd.value(s->databaseId()) : s->realLast();
            };
            for (Session *c : std::as_const(own)) {
                if (!waveformEnd.contains(c->databaseId()))
                    continue;
                ++found;
                const qint64 w = waveformEnd.value(c->databaseId());
                const qint64 excess = c->realLast() - w;
                QList<Session *> earlier;
                for (Session *p : std::as_const(own)) {
                    if (p->realFirst() < c->realFirst())
                        earlier.append(p);
                }
                std::sort(earlier.begin(), earlier.end(),
                          [](const Session *a, const Session *b) { return a->realFirst() > b->realFirst(); });
                qint64 total = 0;
                for (const Session *p : std::as_const(earlier)) {
                    const qint64 d = std::max<qint64>(0, endOf(p) - p->realFirst());
                    if (total + d > excess + kSlack)
                        break;
                    total += d;
                }
                if (total == 0)
                    continue;
                const qint64 newEnd = w + std::max<qint64>(0, excess - total);
                if (newEnd >= c->realLast())
                    continue;
                trims.append({c, day, newEnd});
            }
        }
    }
    if (trims.isEmpty())
        return true;

    qDebug() << "Profile::repairBmcSessionEnds() -" << trims.size() << "BMC sessions run past their waveforms - trimming";
    startProgress(progress, "Repairing BMC Session Times", int(trims.size()));
    const bool owned = beginOwnTransaction();

    QSet<Day *> affected;
    int trimmed = 0, failed = 0, handled = 0;
    for (const Trim &trim : std::as_const(trims)) {
        Session *s = trim.session;
        const bool hadEvents = s->eventsLoaded();
        if (!s->OpenEvents()) {
            ++failed;
        } else {
            qDebug().noquote() << "Profile::repairBmcSessionEnds() - session" << s->session() << "end"
                               << QDateTime::fromMSecsSinceEpoch(s->realLast()).toString(Qt::ISODate) << "->"
                               << QDateTime::fromMSecsSinceEpoch(trim.newEnd).toString(Qt::ISODate);
            // set_last only moves an end later.
            s->s_last = trim.newEnd;
            const qint64 limit = trim.newEnd + 1000;
            QList<SessionSlice> &slices = s->slices();
            for (int i = int(slices.size()) - 1; i >= 0; --i) {
                if (slices[i].start >= limit)
                    slices.removeAt(i);
                else if (slices[i].end > limit)
                    slices[i].end = limit;
            }
            s->UpdateSummaries();
            if (storeChanged(s)) {
                affected.insert(trim.day);
                ++trimmed;
            } else {
                ++failed;
            }
        }
        if (!hadEvents)
            s->FreeEvents();
        advance(progress, ++handled);
    }

    if (owned
        && !endOwnTransaction(failed, "Profile::repairBmcSessionEnds() -",
                              "sessions failed to re-save; rolled back, will retry on next load",
                              "commit failed; no sessions were repaired"))
        return false;
    DailySummaryRepository summaries;
    for (Day *day : std::as_const(affected)) {
        day->invalidateCache();
        if (!summaries.calculateAndStoreFromDay(day, profileId))
            qWarning() << "Profile::repairBmcSessionEnds() - summary of" << day->m_date << "not stored";
    }
    qDebug() << "Profile::repairBmcSessionEnds() - trimmed" << trimmed << "sessions," << failed << "failed,"
             << waveformEnd.size() - found << "candidates not loaded";
    return failed == 0;
}

bool Profile::recalculateOximetryEvents(ProgressDialog *progress, MachineType machineType)
{
    QList<Session *> taken;
    QHash<Session *, Day *> dayOf;
    for (Day *day : std::as_const(m_dayMap)) {
        if (!day)
            continue;
        for (Session *s : day->sessions()) {
            if (!s || dayOf.contains(s))
                continue;
            if (machineType != MT_UNKNOWN && s->type() != machineType)
                continue;
            const QList<ChannelID> &channels = s->channelList();
            if (!channels.contains(kSpO2Channel) && !channels.contains(kPulseChannel))
                continue;
            taken.append(s);
            dayOf.insert(s, day);
        }
    }
    if (taken.isEmpty())
        return true;

    std::stable_sort(taken.begin(), taken.end(), [](const Session *a, const Session *b) {
        if (a->machine() != b->machine())
            return std::less<const Machine *>()(a->machine(), b->machine());
        return a->realFirst() < b->realFirst();
    });
    QList<QList<Session *>> recordings;
    for (Session *s : std::as_const(taken)) {
        if (!recordings.isEmpty()) {
            Session *last = recordings.last().last();
            if (last->machine() == s->machine() && s->type() != MT_CPAP && s->realFirst() == last->realLast()) {
                recordings.last().append(s);
                continue;
            }
        }
        recordings.append({s});
    }

    qDebug() << "Profile::recalculateOximetryEvents() - recalculating" << taken.size() << "sessions in"
             << recordings.size() << "recordings";
    startProgress(progress, "Recalculating Oximetry Events", int(recordings.size()));
    const bool owned = beginOwnTransaction();

    QList<Session *> recalculated;
    QSet<Session *> hadEventsBefore;
    int failures = 0, notLoaded = 0, handled = 0;
    for (const QList<Session *> &recording : std::as_const(recordings)) {
        QList<Session *> opened;
        bool allOpen = true;
        for (Session *s : recording) {
            if (s->eventsLoaded())
                hadEventsBefore.insert(s);
            if (s->OpenEvents())
                opened.append(s);
            else
                allOpen = false;
        }
        if (!allOpen) {
            notLoaded += int(recording.size());
        } else {
            for (Session *s : recording)
                clearOximetryEvents(s);
            calcSPO2Drop(recording);
            calcPulseChange(recording);
            for (Session *s : recording) {
                s->UpdateSummaries();
                if (!storeChanged(s))
                    ++failures;
                recalculated.append(s);
            }
        }
        for (Session *s : recording) {
            if (!hadEventsBefore.contains(s))
                s->FreeEvents();
        }
        advance(progress, ++handled);
    }

    bool result = failures == 0;
    if (owned) {
        result = endOwnTransaction(failures, "Profile::recalculateOximetryEvents() -",
                                   "sessions failed to save; rolled back", "commit failed");
        if (!result) {
            // Memory goes back to what the database still holds.
            for (Session *s : std::as_const(recalculated)) {
                s->FreeEvents();
                s->LoadFromDatabase();
                if (hadEventsBefore.contains(s))
                    s->OpenEvents();
            }
        }
    }
    for (Session *s : std::as_const(recalculated))
        dayOf.value(s)->invalidateCache();
    qDebug() << "Profile::recalculateOximetryEvents() -" << (result ? "saved" : "not saved") << "," << notLoaded
             << "sessions not loaded";
    return result;
}
