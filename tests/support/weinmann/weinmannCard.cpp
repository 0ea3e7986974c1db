#include "support/weinmann/weinmannCard.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>

namespace weinmanncard {

namespace {

const int kIndexSpace = 2048;

void put16(QByteArray &b, int at, int v)
{
    qToLittleEndian<quint16>(quint16(v), b.data() + at);
}

void put32(QByteArray &b, int at, qint64 v)
{
    qToLittleEndian<quint32>(quint32(v), b.data() + at);
}

void putDate(QByteArray &b, int at, const QDate &date, const QTime &time)
{
    b[at] = char(date.year() / 100);
    b[at + 1] = char(date.year() % 100);
    b[at + 2] = char(date.month());
    b[at + 3] = char(date.day());
    b[at + 5] = char(time.hour());
    b[at + 6] = char(time.minute());
    b[at + 7] = char(time.second());
}

QByteArray eventBytes(const QList<Event> &events)
{
    QByteArray out(events.size() * 6, '\0');
    for (int i = 0; i < events.size(); ++i) {
        const Event &e = events.at(i);
        out[6 * i] = char(e.type);
        out[6 * i + 1] = char(e.hour);
        out[6 * i + 2] = char(e.minute);
        out[6 * i + 3] = char(e.second);
        put16(out, 6 * i + 4, e.tenths);
    }
    return out;
}

} // namespace

Card::Card()
{
    config = {{"CDEVN00", "99"},  {"CTUBS00", "209"}, {"CSN__00", "WM27013456"}, {"CMODE00", "4"},
              {"CPAP_00", "85"},  {"LPL__00", "40"},  {"UPL__00", "120"},        {"PRISE00", "5"},
              {"SSTAR00", "1"},   {"SSTME00", "20"},  {"SSPRS00", "45"},         {"HUMID00", "1"},
              {"HUMST00", "4"},   {"PAPSP00", "1"},   {"PAPST00", "2"},          {"MSKPR00", "100"},
              {"ASTRT00", "1"},   {"ILOCK00", "0"},   {"STRDI00", "1"},          {"STRDA00", "3"},
              {"STRDM00", "3"},   {"USETM00", "90"},  {"CFWVE00", "2.1.0"}};
}

QString Card::value(const QString &key) const
{
    for (const auto &pair : config)
        if (pair.first == key)
            return pair.second;
    return QString();
}

void Card::set(const QString &key, const QString &value)
{
    for (auto &pair : config) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    config.append({key, value});
}

QByteArray descriptionText(const Pairs &pairs)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<desc>\n";
    for (const auto &pair : pairs)
        text += "<entry name=\"" + pair.first.toLatin1() + "\" val=\"" + pair.second.toLatin1() + "\"/>\n";
    return text + "</desc>\n";
}

DayRecord detailedNight(const QDateTime &start, int seconds, int pressure)
{
    DayRecord day;
    day.date = start.date();
    day.time = start.time();
    const int flowCount = 5 * seconds + 1;
    day.flow.resize(flowCount);
    // Breaths of 4 s around the byte 75 (0 L/min) on a baseline that leaks a little.
    for (int i = 0; i < flowCount; ++i)
        day.flow[i] = char(80 + int(std::lround(30 * std::sin(2 * M_PI * i / 20.0))));
    day.pressure = QByteArray(2 * seconds + 1, char(pressure));
    day.status = QByteArray(2 * seconds + 1, '\0');
    day.ventilation = QByteArray(seconds / 2 + 1, char(100));
    return day;
}

WeekRecord weekRecord(const QDateTime &at, const QList<QPair<QTime, int>> &sessions, int pressure)
{
    WeekRecord week;
    week.date = at.date();
    week.time = at.time();
    int minutes = 0;
    for (const auto &s : sessions) {
        week.sessions.append({s.first, s.second * 30});
        minutes += s.second;
    }
    week.pressure = QByteArray(minutes, char(pressure));
    week.epap = QByteArray(minutes, char(pressure - 10));
    week.leak = QByteArray(minutes, char(120));
    return week;
}

namespace {

// The bytes of WM_DATA.TDF and the index written at their start.
QByteArray layout(const Card &card, Pairs &index)
{
    QByteArray file(kIndexSpace, '\0');
    auto mark = [&](const char *key) { index.append({key, QString::number(file.size())}); };

    mark("DeviceConfigOffset");
    file += descriptionText(card.config);

    mark("YearComplianceOffset");
    QByteArray year(752, '\0');
    if (card.lastDay.isValid())
        putDate(year, 0, card.lastDay, QTime(0, 0));
    put32(year, 12, card.therapyTime);
    put32(year, 16, card.humidifierTime);
    year.replace(20, 366, card.slotsA.left(366));
    year.replace(386, 366, card.slotsB.left(366));
    file += year;

    mark("WeekComplianceOffset");
    QByteArray pin, pex, lf, events, tables;
    for (const WeekRecord &w : card.weeks) {
        QByteArray r(132, '\0');
        putDate(r, 0, w.date, w.time);
        r[68] = char(w.sessionCount >= 0 ? w.sessionCount : w.sessions.size());
        put16(r, 102, w.pressure.size());
        put16(r, 104, w.epap.size());
        put16(r, 108, w.leak.size());
        put16(r, 110, w.events.size());
        file += r;
        pin += w.pressure;
        pex += w.epap;
        lf += w.leak;
        events += eventBytes(w.events);
        QByteArray table(180, '\0');
        for (int s = 0; s < w.sessions.size() && s < 30; ++s) {
            const WeekSession &e = w.sessions.at(s);
            table[6 * s + 1] = char(e.start.hour());
            table[6 * s + 2] = char(e.start.minute());
            table[6 * s + 3] = char(e.start.second());
            put16(table, 6 * s + 4, e.duration);
        }
        tables += table;
    }
    index.append({"WeekComplianceCount", QString::number(card.weeks.size())});
    mark("WCD_Pin_Offset");
    file += pin;
    mark("WCD_Pex_Offset");
    file += pex;
    mark("WCD_Snore_Offset");
    mark("WCD_Lf_Offset");
    file += lf;
    mark("WCD_Events_Offset");
    file += events;
    mark("WCD_IO_Offset");
    file += tables;

    if (!card.days.isEmpty()) {
        mark("DayComplianceOffset");
        index.append({"DayComplianceCount", QString::number(card.days.size())});
        QByteArray flow, status, pressure, ventilation, detailEvents;
        for (const DayRecord &d : card.days) {
            QByteArray r(214, '\0');
            putDate(r, 0, d.date, d.time);
            put32(r, 8, flow.size());
            put32(r, 12, status.size());
            put32(r, 16, pressure.size());
            put32(r, 20, ventilation.size());
            put32(r, 24, detailEvents.size());
            put32(r, 68, d.flowCount >= 0 ? d.flowCount : d.flow.size());
            put32(r, 72, d.status.size());
            put32(r, 76, d.pressureCount >= 0 ? d.pressureCount : d.pressure.size());
            put32(r, 80, d.ventilation.size());
            put32(r, 84, d.events.size());
            put32(r, 140, d.delay);
            put16(r, 188, d.minPressure);
            put16(r, 190, d.maxPressure);
            r[192] = char(d.rise);
            r[193] = char(d.mode);
            file += r;
            flow += d.flow;
            status += d.status;
            pressure += d.pressure;
            ventilation += d.ventilation;
            detailEvents += eventBytes(d.events);
        }
        mark("TID_Flow_Offset");
        file += flow;
        mark("TID_Status_Offset");
        file += status;
        mark("TID_P_Offset");
        file += pressure;
        mark("TID_AMV_Offset");
        file += ventilation;
        mark("TID_Events_Offset");
        file += detailEvents;
    }

    for (const auto &edit : card.indexEdits) {
        auto it = std::find_if(index.begin(), index.end(), [&](const auto &p) { return p.first == edit.first; });
        if (it != index.end())
            index.erase(it);
        if (!edit.second.isNull())
            index.append(edit);
    }
    const QByteArray indexText = descriptionText(index);
    Q_ASSERT(indexText.size() <= kIndexSpace);
    file.replace(0, indexText.size(), indexText);
    return file;
}

} // namespace

QByteArray dataFile(const Card &card)
{
    Pairs index;
    return layout(card, index);
}

QHash<QString, int> indexOf(const Card &card)
{
    Pairs pairs;
    layout(card, pairs);
    QHash<QString, int> index;
    for (const auto &pair : std::as_const(pairs))
        index.insert(pair.first, pair.second.toInt());
    return index;
}

Event deviceEvent(int type, const QTime &time, int tenths)
{
    return {type, time.hour(), time.minute(), time.second(), tenths};
}

bool write(const QString &folder, const Card &card)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile data(folder + QStringLiteral("/WM_DATA.TDF"));
    if (!data.open(QIODevice::WriteOnly) || data.write(dataFile(card)) < 0)
        return false;
    if (card.para) {
        QFile para(folder + QStringLiteral("/WM_PARA.TPG"));
        if (!para.open(QIODevice::WriteOnly) || para.write(descriptionText(card.config)) < 0)
            return false;
    }
    return true;
}

} // namespace weinmanncard
