#include "DormLib/loaders/somnopose/somnoposeLoader.h"

#include "DormLib/common/logger.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QIODevice>
#include <QList>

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

// Field index of a plain comma-separated row, without splitting the row; a null view when the
// row has fewer fields.
QByteArrayView fieldOf(const QByteArray &data, const CsvFileLoader::RawRow &row, int index)
{
    const QByteArrayView line = QByteArrayView(data).sliced(row.start, row.length);
    qsizetype from = 0;
    for (int i = 0; i < index; ++i) {
        const qsizetype comma = line.indexOf(',', from);
        if (comma < 0)
            return QByteArrayView();
        from = comma + 1;
    }
    const qsizetype comma = line.indexOf(',', from);
    return line.sliced(from, (comma < 0 ? line.size() : comma) - from);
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
    const QString log = QStringLiteral("SomnoposeLoader::readSessions");
    // Plain comma-separated lines: no quoting, and an empty line ends the data.
    const QByteArray headerLine = file.readLine();
    if (headerLine.isEmpty()) {
        noteUnreadFile(context(), log, path, QStringLiteral("has been ignored"), QStringLiteral("no header row"));
        return false;
    }
    if (!headerLine.endsWith('\n')) {
        noteUnreadFile(context(), log, path, QStringLiteral("has been ignored"),
                       QStringLiteral("it ends inside its header row"));
        return false;
    }
    QByteArray headerText = headerLine;
    while (headerText.endsWith('\n') || headerText.endsWith('\r'))
        headerText.chop(1);
    const QStringList header = QString::fromUtf8(headerText).split(u',');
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
        qDebug().noquote() << QStringLiteral("Header missing timestamp: %1").arg(terminalSafe(path));
        noteUnreadFile(context(), log, path, QStringLiteral("has been ignored"),
                       QStringLiteral("its header names no timestamp column"));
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
                                  .arg(terminalSafe(path));
        noteUnreadFile(context(), log, path, QStringLiteral("has been ignored"),
                       QStringLiteral("its header names none of inclination, orientation, movement"));
        return false;
    }

    // Time stamps count seconds from the start of 2001, UTC.
    const qint64 epoch = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    MachineInfo info = defaultInfo();
    info.model = model;
    info.serial = serial;
    const QFileInfo fileInfo(path);
    if (unchangedSinceRead(info, fileInfo))
        return true;
    if (!machineFor(info))
        return false;

    // The sessions: runs of rows between separator rows, up to an empty line. Each is read from
    // its part of the file, the bytes of its rows.
    // Read again from the start where the file allows it: joining the header to the rest would
    // copy the whole file once more.
    const QByteArray data = !file.isSequential() && file.seek(0) ? file.readAll() : headerLine + file.readAll();
    const QList<RawRow> rows = rawRows(data, QByteArrayLiteral(","), QByteArray(), false, true);
    QList<QPair<qsizetype, qsizetype>> runs;
    qsizetype first = -1;
    for (qsizetype r = 1; r <= rows.size(); ++r) {
        const bool end = r == rows.size() || rows.at(r).length == 0;
        const bool separates = !end && fieldOf(data, rows.at(r), timestamp) == "-";
        if ((end || separates) && first >= 0) {
            runs.append({first, r - 1});
            first = -1;
        } else if (!end && !separates && first < 0) {
            first = r;
        }
        if (end)
            break;
    }
    if (runs.isEmpty()) {
        noteUnreadFile(context(), log, path, QStringLiteral("gave nothing"), QStringLiteral("it holds no session"));
        return false;
    }
    QList<FileFingerprint> parts;
    for (const auto &[from, to] : std::as_const(runs)) {
        const qsizetype start = rows.at(from).start;
        parts.append(ImportedFiles::ofPart(
            fileInfo.fileName(), QByteArrayView(data).sliced(start, rows.at(to).start + rows.at(to).length - start)));
    }
    const QList<bool> unchanged = markUnchanged(parts);

    for (int p = 0; p < runs.size(); ++p) {
        if (unchanged.at(p))
            continue;
        const QString where = QStringLiteral("session from line %1").arg(rows.at(runs.at(p).first).line);
        clearRowDamage();
        Session *session = nullptr;
        qint64 lastTime = 0;
        bool passedOver = false;
        for (qsizetype r = runs.at(p).first; r <= runs.at(p).second && !passedOver; ++r) {
            const QStringList fields =
                QString::fromUtf8(QByteArrayView(data).sliced(rows.at(r).start, rows.at(r).length)).split(u',');
            if (fields.size() < header.size()) {
                rowDamage(QStringLiteral("line %1 has %2 fields where the header names %3")
                              .arg(rows.at(r).line)
                              .arg(fields.size())
                              .arg(header.size()));
                continue;
            }
            bool ok = false;
            const double stamp = fields.at(timestamp).toDouble(&ok);
            if (!ok) {
                rowDamage(QStringLiteral("line %1: its time stamp \"%2\" is not a number")
                              .arg(rows.at(r).line)
                              .arg(fields.at(timestamp)));
                continue;
            }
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
            if (!session) {
                const SessionID id = SessionID(t / 1000);
                if (knownSession(id)) {
                    qDebug().noquote() << QStringLiteral("File %1 session %2 already loaded... skipping")
                                              .arg(terminalSafe(path))
                                              .arg(id);
                    passedOver = true;
                    continue;
                }
                session = newSession(id);
                if (!session)
                    return false;
                session->set_first(t);
                for (ValueColumn &column : columns)
                    column.list = session->AddEventList(column.channel, EventListType::Event);
            }
            lastTime = t;
            for (int i = 0; i < columns.size(); ++i) {
                if (parsed.at(i))
                    columns.at(i).list->AddEvent(t, rawValue(values.at(i)));
            }
        }
        if (session && lastTime <= session->first()) {
            // A session needs a length: one of a single time stamp is not kept.
            qDebug().noquote() << QStringLiteral(
                                      "SomnoposeLoader::readSessions: session %1 of %2 spans no time, "
                                      "not imported")
                                      .arg(session->session())
                                      .arg(terminalSafe(path));
            delete session;
            session = nullptr;
        }
        if (session) {
            session->set_last(lastTime);
            takePart(session, parts.at(p), path, where);
        } else if (!partDamage().isEmpty()) {
            notePart(path, where, partDamage());
        }
    }
    noteReadThrough(fileInfo, data);
    return true;
}
