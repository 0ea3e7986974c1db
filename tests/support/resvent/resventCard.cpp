#include "support/resvent/resventCard.h"

#include "support/testFiles.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>

namespace resventcard {

namespace {

void putU16(QByteArray &bytes, int at, int value)
{
    qToLittleEndian<quint16>(quint16(value), bytes.data() + at);
}

} // namespace

QString dayFolder(const QString &card, const QDate &date)
{
    return card + QStringLiteral("/THERAPY/RECORD/") + date.toString(QStringLiteral("yyyyMM/dd"));
}

QByteArray textFile(const QStringList &lines)
{
    return QByteArray("\x01\x02\x03\x04", 4) + lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

QByteArray signalFile(int blockSeconds, const QList<Channel> &channels)
{
    QByteArray bytes(36 + 32 * channels.size(), '\0');
    putU16(bytes, 16, blockSeconds);
    putU16(bytes, 18, int(channels.size()));
    int longest = 0;
    int blocks = 0;
    for (int k = 0; k < channels.size(); ++k) {
        const Channel &c = channels.at(k);
        const int at = 36 + 32 * k;
        std::copy_n(c.name.constData(), std::min<int>(int(c.name.size()), 8), bytes.data() + at);
        putU16(bytes, at + 30, c.perBlock);
        longest = std::max(longest, c.perBlock);
        if (c.perBlock > 0)
            blocks = std::max(blocks, int((c.samples.size() + c.perBlock - 1) / c.perBlock));
    }
    for (int b = 0; b < blocks; ++b) {
        for (const Channel &c : channels) {
            QByteArray run(2 * longest, '\0');
            for (int j = 0; j < c.perBlock; ++j) {
                const int i = b * c.perBlock + j;
                if (i < c.samples.size())
                    putU16(run, 2 * j, quint16(c.samples.at(i)));
            }
            bytes += run;
        }
    }
    return bytes;
}

QString eventLine(int type, qint64 time, int duration)
{
    return QStringLiteral("EventType=%1,Time=%2,Duration=%3,Extra=0").arg(type).arg(time).arg(duration);
}

bool writeConfig(const QString &card, const QMap<QString, QStringList> &files)
{
    if (!QDir().mkpath(card + QStringLiteral("/THERAPY/RECORD")))
        return false;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!testfiles::writeFile(card + QStringLiteral("/THERAPY/CONFIG/") + it.key(), textFile(it.value())))
            return false;
    }
    return true;
}

QMap<QString, QStringList> cpapConfig(const QString &sn, const QString &models)
{
    return {{QStringLiteral("SYSCFG"),
             {QStringLiteral("models=") + models, QStringLiteral("sn=") + sn, QStringLiteral("num=3")}},
            {QStringLiteral("SETTING"), {QStringLiteral("VentMode=1")}},
            {QStringLiteral("COMFORT"), {QStringLiteral("iPR=2")}},
            {QStringLiteral("N_CPAP"), {QStringLiteral("Press=1000")}}};
}

QMap<QString, QByteArray> sessionFiles(const Session &session)
{
    QMap<QString, QByteArray> files;
    files.insert(QStringLiteral("STAT") + session.tag,
                 textFile({QStringLiteral("secStart=%1").arg(session.secStart),
                           QStringLiteral("secUsed=%1").arg(session.secUsed), QStringLiteral("cntAHI=0")}));
    if (!session.events.isEmpty())
        files.insert(QStringLiteral("EV") + session.tag, textFile(session.events));
    for (int i = 0; i < session.waveforms.size(); ++i)
        files.insert(QStringLiteral("W%1_%2").arg(session.tag).arg(i, 3, 10, QLatin1Char('0')),
                     session.waveforms.at(i));
    for (int i = 0; i < session.parameters.size(); ++i)
        files.insert(QStringLiteral("P%1_%2").arg(session.tag).arg(i, 3, 10, QLatin1Char('0')),
                     session.parameters.at(i));
    return files;
}

bool writeSession(const QString &card, const QDate &date, const Session &session)
{
    const QString folder = dayFolder(card, date) + QLatin1Char('/');
    const QMap<QString, QByteArray> files = sessionFiles(session);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!testfiles::writeFile(folder + it.key(), it.value()))
            return false;
    }
    return true;
}

Session night(const QString &tag, qint64 secStart, int minutes)
{
    const int seconds = minutes * 60;
    Channel flow{"Flow", 25, {}};
    Channel pressure{"Pressure", 25, {}};
    flow.samples.reserve(seconds * 25);
    pressure.samples.reserve(seconds * 25);
    for (int i = 0; i < seconds * 25; ++i) {
        flow.samples.append(qint16((i % 100) * 50 - 2500));
        pressure.samples.append(qint16(1000 + i % 25));
    }
    Channel press{"Press", 1, {}};
    Channel leak{"Leak", 1, {}};
    Channel rate{"RR", 1, {}};
    for (int i = 0; i < seconds; ++i) {
        press.samples.append(qint16(1000 + i % 50));
        leak.samples.append(qint16(i % 300));
        rate.samples.append(qint16(150 + i % 20));
    }
    Session s;
    s.tag = tag;
    s.secStart = secStart;
    s.secUsed = seconds;
    for (int t = 60; t < seconds; t += 600)
        s.events << eventLine(17 + (t / 600) % 7, secStart + t, 10);
    s.waveforms << signalFile(1, {flow, pressure});
    s.parameters << signalFile(1, {press, leak, rate});
    return s;
}

} // namespace resventcard
