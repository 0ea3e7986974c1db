#include "DormLib/loaders/resmed/resmedTimeDelta.h"

#include "DormLib/loaders/resmed/resmedEDFInfo.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>

namespace {

QString hexCode(ChannelID code)
{
    return QString::number(code, 16);
}

// The first samples of these signals settle after the device starts and are never used.
int skippedSamples(ChannelID code)
{
    if (code == ch::MinuteVent || code == ch::RespRate || code == ch::TidalVolume || code == ch::Ti
        || code == ch::Te || code == ch::IE)
        return 10;
    if (code == ch::Pressure || code == ch::IPAP || code == ch::EPAP)
        return 5;
    return 0;
}

// Pressures read 0 while the blower is not running: no value rather than a real 0.
bool zeroIsNoValue(ChannelID code)
{
    return code == ch::Pressure || code == ch::IPAP || code == ch::EPAP || code == ch::MaskPressure;
}

// Oximetry -1 means "sensor off", which must show as out of range, not bridge the gap.
bool minusOneIsValue(ChannelID code)
{
    return code == ch::SPO2 || code == ch::Pulse;
}

EventList *newDeltaList(Session *sess, ChannelID code, const EDFSignalInfo &es)
{
    return sess->AddEventList(code, EventListType::Event, false, es.gain, es.offset, 0.0F, 0.0F, 0.0F);
}

bool inRange(float x, float t_min, float t_max)
{
    return x >= t_min && x <= t_max;
}

QString sessionStartText(const Session *sess)
{
    return QDateTime::fromMSecsSinceEpoch(sess->first()).toString();
}

} // namespace

EventList *addEventInRange(qint16 value, const EDFSignalInfo &es, float &min, float &max, EventList *el,
                           Session *sess, float t_min, float t_max, double time, ChannelID code)
{
    const float x = float(value) * es.gain;
    if (inRange(x, t_min, t_max)) {
        min = std::min(min, x);
        max = std::max(max, x);
        el->AddEvent(qint64(time), value);
        return el;
    }
    qDebug().noquote() << "Code:" << hexCode(code) << "Value:" << x << "Out of range:\n\t t_min:" << t_min
                       << "t_max:" << t_max << "EL count:" << el->count();
    if (el->count() > 0) {
        // The segment ends where the signal left its range; the next valid value starts another.
        el->AddEvent(qint64(time), el->rawData().constLast());
        el->setDimension(es.physicalDimension);
        return newDeltaList(sess, code, es);
    }
    el->clear();
    return el;
}

void widenChannelRange(Session *sess, ChannelID code, float min, float max, const EDFSignalInfo &es)
{
    sess->setMin(code, sess->s_min.contains(code) ? std::min(sess->s_min.value(code), min) : min);
    sess->setMax(code, sess->s_max.contains(code) ? std::max(sess->s_max.value(code), max) : max);
    sess->setPhysMin(code, es.physicalMinimum);
    sess->setPhysMax(code, es.physicalMaximum);
}

void ResmedLoader::toTimeDelta(Session *sess, ResMedEDFInfo &edf, EDFSignalInfo &es, ChannelID code, qint64 recs,
                               float t_min, float t_max, qint64 duration, bool square)
{
    QElapsedTimer timer;
    timer.start();

    if (t_min == t_max) {
        t_min = es.physicalMinimum;
        t_max = es.physicalMaximum;
    }
    EventList *el = nullptr;
    const qint64 n = recs;
    const int skip = skippedSamples(code);

    if (n > es.dataArray.size()) {
        qWarning().noquote() << "ResMed: signal" << es.label << "of" << edf.filename << "holds"
                             << es.dataArray.size() << "samples, not" << n << "- skipped";
    } else if (qint64(skip) + 1 >= n) {
        qWarning().noquote() << "not enough records for EventList" << sessionStartText(sess) << "code"
                             << hexCode(code);
    } else {
        const double rate = double(duration / n);
        double time = double(edf.startdate) + double(skip) * rate;
        const qint16 *data = es.dataArray.constData();
        const float gain = es.gain;
        const bool zeroSkipped = zeroIsNoValue(code);
        const bool minusOneKept = minusOneIsValue(code);

        qint64 i = skip;
        for (; i < n; ++i) {
            const qint16 v = data[i];
            if (!(zeroSkipped && v == 0) && inRange(float(v) * gain, t_min, t_max))
                break;
            time += rate;
        }
        if (i >= n) {
            qWarning().noquote() << "No eventList for" << sessionStartText(sess) << "code" << hexCode(code);
        } else {
            qint16 p = data[i];
            float min = float(p) * gain;
            float max = min;
            el = newDeltaList(sess, code, es);
            el->AddEvent(qint64(time), p);
            time += rate;
            qint64 pos = i;

            for (++i; i < n; ++i) {
                pos = i;
                qint16 e = data[i];
                if (e == -1 && !minusOneKept) {
                    if (t_min >= 0)
                        e = p;
                } else if (e == 0 && zeroSkipped && t_min >= 0) {
                    e = p;
                }
                if (e != p) {
                    if (square)
                        el = addEventInRange(p, es, min, max, el, sess, t_min, t_max, time, code);
                    el = addEventInRange(e, es, min, max, el, sess, t_min, t_max, time, code);
                }
                time += rate;
                p = e;
            }

            // Close the list at the end of the recording. A signal whose only valid sample is its
            // last still closes with that sample's value.
            const float lastValue = float(p) * gain;
            if (inRange(lastValue, t_min, t_max)) {
                el->AddEvent(qint64(time), p);
            } else if (!(p == -1 && t_min >= 0)) {
                qDebug().noquote() << "Failed to add last event - Code:" << hexCode(code) << "Value:" << lastValue
                                   << QDateTime::fromMSecsSinceEpoch(qint64(time)).toString() << "Pos:" << pos;
            }

            widenChannelRange(sess, code, min, max, es);
            if (qint64(time) > sess->realFirst())
                sess->set_last(qint64(time));
        }
    }

    if (el)
        addChannelStats(code, n * 2 - qint64(el->count()) * 6, timer.nsecsElapsed());
    timeInTimeDelta += timer.nsecsElapsed();
}
