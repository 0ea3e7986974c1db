#include "DormLib/loaders/somnopose/somnoposeLoader.h"

#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QIODevice>
#include <QList>
#include <QTextStream>

#include <cmath>
#include <limits>

namespace {

const QString kLoaderName = QStringLiteral("Somnopose");
bool s_registered = false;

// The text after "key=" up to the next "=", when field starts with the key in any case.
bool headerValue(const QString &field, const QString &key, QString &value)
{
    if (!field.startsWith(key + u'=', Qt::CaseInsensitive))
        return false;
    value = field.section(u'=', 1, 1);
    return true;
}

struct ValueColumn
{
    int column;
    ChannelID channel;
    EventList *list = nullptr;
};

// The whole-number part of a value, held to what a 16-bit list can store.
qint16 rawValue(double value)
{
    const double whole = std::trunc(value);
    if (whole > std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    if (whole < std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    return qint16(whole);
}

} // namespace

SomnoposeLoader::SomnoposeLoader() : CsvFileLoader(MT_POSITION) {}

void SomnoposeLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering SomnoposeLoader";
    registerLoader(new SomnoposeLoader());
    s_registered = true;
}

QStringList SomnoposeLoader::fileNameFilters() const
{
    return {QStringLiteral("Somnopose CSV File (*.csv)")};
}

MachineInfo SomnoposeLoader::defaultInfo() const
{
    return MachineInfo(MT_POSITION, 0, kLoaderName, QObject::tr("Somnopose"), QObject::tr("Somnopose"), QString(),
                       QString(), QObject::tr("Somnopose Software"), QDateTime::currentDateTime(), 1);
}

const QString &SomnoposeLoader::loaderName() const
{
    return kLoaderName;
}

bool SomnoposeLoader::readSessions(QIODevice &file, const QString &path)
{
    // Plain comma-separated lines: no quoting, and an empty line ends the data.
    QTextStream stream(&file);
    QString line;
    if (!stream.readLineInto(&line)) {
        qWarning().noquote() << QStringLiteral("SomnoposeLoader::readSessions: no header row in %1").arg(path);
        return false;
    }
    const QStringList header = line.split(u',');
    QString model;
    QString serial;
    int timestamp = -1;
    int orientation = -1;
    int inclination = -1;
    int movement = -1;
    for (int i = 0; i < header.size(); ++i) {
        const QString &field = header.at(i);
        QString value;
        if (headerValue(field, QStringLiteral("model"), value))
            model = value;
        else if (headerValue(field, QStringLiteral("serial"), value))
            serial = value;
        else if (field.compare(QStringLiteral("timestamp"), Qt::CaseInsensitive) == 0)
            timestamp = i;
        else if (field.compare(QStringLiteral("inclination"), Qt::CaseInsensitive) == 0)
            inclination = i;
        else if (field.compare(QStringLiteral("orientation"), Qt::CaseInsensitive) == 0)
            orientation = i;
        else if (field.compare(QStringLiteral("movement"), Qt::CaseInsensitive) == 0)
            movement = i;
    }
    if (timestamp < 0) {
        qDebug().noquote() << QStringLiteral("Header missing timestamp: %1").arg(path);
        return false;
    }
    QList<ValueColumn> columns;
    if (orientation >= 0)
        columns.append({orientation, ch::Orientation});
    if (inclination >= 0)
        columns.append({inclination, ch::Inclination});
    if (movement >= 0)
        columns.append({movement, ch::Motion});
    if (columns.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
                                  "Header missing all of inclination, orientation, movement (at least one "
                                  "must be present): %1")
                                  .arg(path);
        return false;
    }

    // Time stamps count seconds from the start of 2001, UTC.
    const qint64 epoch = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    MachineInfo info = defaultInfo();
    info.model = model;
    info.serial = serial;
    if (!machineFor(info))
        return false;

    Session *session = nullptr;
    qint64 lastTime = 0;
    bool armed = true;
    bool skipping = false;
    auto closeSession = [&]() {
        if (!session)
            return;
        if (lastTime <= session->first()) {
            // A session needs a length: one of a single time stamp is not kept.
            qDebug().noquote() << QStringLiteral(
                                      "SomnoposeLoader::readSessions: session %1 of %2 spans no time, "
                                      "not imported")
                                      .arg(session->session())
                                      .arg(path);
            delete session;
        } else {
            session->set_last(lastTime);
            handOver(session);
        }
        session = nullptr;
    };

    while (stream.readLineInto(&line) && !line.isEmpty()) {
        const QStringList fields = line.split(u',');
        if (fields.size() > timestamp && fields.at(timestamp) == QStringLiteral("-")) {
            closeSession();
            armed = true;
            skipping = false;
            continue;
        }
        if (skipping || fields.size() < header.size())
            continue;
        bool ok = false;
        const double stamp = fields.at(timestamp).toDouble(&ok);
        if (!ok)
            continue;
        QList<double> values;
        QList<bool> parsed;
        bool any = false;
        for (const ValueColumn &column : std::as_const(columns)) {
            bool valueOk = false;
            values.append(fields.at(column.column).toDouble(&valueOk));
            parsed.append(valueOk);
            any = any || valueOk;
        }
        if (!any)
            continue;
        const qint64 t = qint64(stamp * 1000.0 + double(epoch));
        if (armed) {
            armed = false;
            const SessionID id = SessionID(t / 1000);
            if (knownSession(id)) {
                qDebug().noquote() << QStringLiteral("File %1 session %2 already loaded... skipping").arg(path).arg(id);
                skipping = true;
                continue;
            }
            session = newSession(id);
            if (!session)
                return false;
            session->set_first(t);
            for (ValueColumn &column : columns)
                column.list = session->AddEventList(column.channel, EventListType::Event);
        }
        if (!session)
            continue;
        lastTime = t;
        for (int i = 0; i < columns.size(); ++i) {
            if (parsed.at(i))
                columns.at(i).list->AddEvent(t, rawValue(values.at(i)));
        }
    }
    closeSession();
    return true;
}
