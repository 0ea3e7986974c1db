#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"

#include "DormLib/common/logger.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/sleepstyle/sleepStyleEDFInfo.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QFileInfo>
#include <QVector>

#include <algorithm>
#include <utility>

namespace {

// Flow samples per leak sample in the flow's leak correction.
const int kFlowPerLeak = 25;
const int kFlowOffset = 500;
// Half-width of the pressure window of the unintentional leak.
const int kPressureWindow = 3;

// Adds samples of sig as a waveform of channel code. Without a range of the signal's own
// (derived), the session's range is the list's.
void addWaveform(Session *session, ChannelID code, const EDFSignalInfo &sig, const qint16 *samples, int n,
                 qint64 start, qint64 duration, bool derived = false)
{
    EventList *list = session->AddEventList(code, EventListType::Waveform, sig.gain, sig.offset, 0.0F, 0.0F,
                                            float(double(duration) / n));
    list->setDimension(sig.physicalDimension);
    list->AddWaveform(start, samples, n, duration);
    const float lo = derived ? list->min() : std::max(sig.physicalMinimum, list->min());
    const float hi = derived ? list->max() : std::min(sig.physicalMaximum, list->max());
    if (!session->s_min.contains(code) || session->s_min.value(code) > lo)
        session->s_min[code] = lo;
    if (!session->s_max.contains(code) || hi > session->s_max.value(code))
        session->s_max[code] = hi;
    session->setPhysMin(code, sig.physicalMinimum);
    session->setPhysMax(code, sig.physicalMaximum);
}

} // namespace

SessionID SleepStyleLoader::findSession(qint64 time) const
{
    for (auto it = newSessions.cbegin(); it != newSessions.cend(); ++it) {
        const Session *s = it.value();
        if (s->realFirst() / 1000 <= time && time <= s->realLast() / 1000)
            return it.key();
    }
    return 0;
}

bool SleepStyleLoader::heldBefore(qint64 time) const
{
    if (!m_machine)
        return false;
    const QHash<SessionID, Session *> &held = m_machine->sessionList();
    return std::any_of(held.cbegin(), held.cend(), [time](const Session *s) {
        return s->realFirst() / 1000 <= time && time <= s->realLast() / 1000;
    });
}

bool SleepStyleLoader::OpenRealTime(const QString &path)
{
    const QString log = QStringLiteral("SleepStyleLoader::OpenRealTime");
    // Read once: its fingerprint and its samples come from the same bytes.
    QByteArray bytes;
    if (!readFile(log, path, bytes))
        return false;
    const QFileInfo info(path);
    const FileFingerprint read = ImportedFiles::ofRead(info, bytes);
    SleepStyleEDFInfo edf;
    const bool opened = edf.Open(std::exchange(bytes, {}));
    edf.filename = path;
    if (!opened || !edf.Parse()) {
        noteUnread(log, path, QStringLiteral("could not be read"),
                       QStringLiteral("it is no EDF recording that can be read whole"));
        return false;
    }
    const SessionID id = findSession(edf.startTime / 1000);
    Session *session = id != 0 ? newSessions.value(id) : nullptr;
    if (!session) {
        // A card read again holds the recordings of sessions imported before.
        if (heldBefore(edf.startTime / 1000)) {
            qDebug().noquote() << "SleepStyleLoader::OpenRealTime: recording of a session imported before:"
                               << terminalSafe(path);
            m_readThrough.append(read);
        } else {
            qWarning().noquote() << "SleepStyleLoader::OpenRealTime: no session of this import holds"
                                 << terminalSafe(path);
        }
        return true;
    }
    m_recordingsRead[id].append(read);
    m_readThrough.append(read);
    const qint64 records = edf.DataRecordCount();
    const qint64 duration = edf.RecordDurationMs() * records;
    qDebug() << "SS EDF millis" << edf.RecordDurationMs() << "num recs" << records;
    // A recording inside the session never moves its start later.
    session->set_first(std::min(session->realFirst(), edf.startTime));
    const qint64 end = edf.startTime + duration;
    if (session->realLast() == 0 || session->realLast() < end)
        session->set_last(end);
    if (duration <= 0)
        return true;

    // The first leak signal corrects the flow and feeds the unintentional leak.
    const EDFSignalInfo *leak = nullptr;
    for (const EDFSignalInfo &sig : std::as_const(edf.edfSignals)) {
        if (sig.label.trimmed() == QLatin1String("Leak") && !sig.dataArray.isEmpty()) {
            leak = &sig;
            break;
        }
    }
    const int leakCount = leak ? int(leak->dataArray.size()) : 0;

    for (EDFSignalInfo &sig : edf.edfSignals) {
        const int n = int(sig.dataArray.size());
        if (n == 0)
            continue;
        const QString label = sig.label.trimmed();
        if (label == QLatin1String("Flow")) {
            qint16 *flow = sig.dataArray.data();
            for (int i = 0; i < n && i / kFlowPerLeak < leakCount; ++i)
                flow[i] = qint16(quint16(flow[i]) - quint16(leak->dataArray[i / kFlowPerLeak]) + quint16(kFlowOffset));
            addWaveform(session, ch::FlowRate, sig, flow, n, edf.startTime, duration);
        } else if (label == QLatin1String("Pressure")) {
            if (leak && n == leakCount) {
                const qint16 *p = sig.dataArray.constData();
                const qint16 *l = leak->dataArray.constData();
                const float gain = sig.gain;
                const float slope = (m_leak20 - m_leak4) * 0.0625F;
                QVector<qint16> unintentional(n);
                for (int i = 0; i < n; ++i) {
                    const qint16 *from = p + std::max(i - kPressureWindow, 0);
                    const qint16 *to = p + std::min(i + kPressureWindow, n);
                    const float pmax = float(*std::max_element(from, to));
                    const float v = ((pmax * gain - 4.0F) * slope + m_leak4) / gain;
                    const qint16 u = qint16(int(float(l[i]) - v));
                    unintentional[i] = u > 0 ? u : qint16(0);
                }
                addWaveform(session, ch::Leak, sig, unintentional.constData(), n, edf.startTime, duration, true);
            } else if (leak) {
                qWarning().noquote() << "SleepStyleLoader::OpenRealTime: maskRecs" << n << "!= leakrecs" << leakCount
                                     << "in" << terminalSafe(path);
            }
            addWaveform(session, ch::MaskPressure, sig, sig.dataArray.constData(), n, edf.startTime, duration);
        } else if (label == QLatin1String("Leak")) {
            addWaveform(session, ch::LeakTotal, sig, sig.dataArray.constData(), n, edf.startTime, duration);
        }
    }
    return true;
}
