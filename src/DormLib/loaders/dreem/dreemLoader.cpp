#include "DormLib/loaders/dreem/dreemLoader.h"

#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/common/prompts.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMap>
#include <QTime>
#include <QTimeZone>

namespace {

const QString kLoaderName = QStringLiteral("Dreem");
const qint64 kEpochMs = 30000;
const RunEventLists::Shape kStageShape{1.0F, -5.0F, 0.0F};

bool s_registered = false;

// A time of the export (ISO 8601): the instant it names when it carries an offset, else the
// device's clock read on clock; and its fields read as UTC (deviceClockMs).
struct ExportTime
{
    bool valid = false;
    bool instant = false;
    qint64 ms = 0;
    qint64 fields = 0;
};

ExportTime exportTime(const QString &text, const DeviceClock &clock)
{
    const QDateTime written = QDateTime::fromString(text, Qt::ISODate);
    if (written.isValid() && written.timeSpec() != Qt::LocalTime)
        return {true, true, written.toMSecsSinceEpoch(), deviceClockMs(written.date(), written.time())};
    // Read as UTC, not in local time, where a time the zone skips would be lost.
    QDateTime fields = QDateTime::fromString(text + u'Z', Qt::ISODate);
    if (!fields.isValid() && written.isValid())
        fields = QDateTime(written.date(), written.time(), QTimeZone::utc());
    if (!fields.isValid())
        return {};
    return {true, false, clock.ms(fields.toMSecsSinceEpoch()), fields.toMSecsSinceEpoch()};
}

// Hypnogram texts, exactly as the export writes them; 0 is an epoch without a stage.
const QMap<QString, int> &dreemStages()
{
    static const QMap<QString, int> stages{
        {QStringLiteral("NA"), 0},    {QStringLiteral("WAKE"), 1}, {QStringLiteral("REM"), 2},
        {QStringLiteral("Light"), 3}, {QStringLiteral("Deep"), 4},
    };
    return stages;
}

} // namespace

DreemLoader::DreemLoader() : CsvFileLoader(MT_SLEEPSTAGE) {}

void DreemLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering DreemLoader";
    registerLoader(new DreemLoader());
    s_registered = true;
}

bool DreemLoader::Detect(const QString &path)
{
    qDebug().noquote() << QStringLiteral("DreemLoader::Detect(%1)").arg(terminalSafe(path));
    return false;
}

QStringList DreemLoader::fileNameFilters() const
{
    return {QStringLiteral("Dreem CSV File (*.csv)")};
}

MachineInfo DreemLoader::defaultInfo() const
{
    return MachineInfo(MT_SLEEPSTAGE, 0, kLoaderName, QObject::tr("Dreem"), QObject::tr("Dreem Headband"), QString(),
                       QString(), QObject::tr("Dreem"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &DreemLoader::loaderName() const
{
    return kLoaderName;
}

bool DreemLoader::refuses(QFile &file)
{
    if (file.peek(2) != "PK")
        return false;
    file.close();
    if (!Prompts::isInteractive()) {
        qWarning().noquote() << QStringLiteral(
                                    "DreemLoader: Wrong file format: file appears to be a zip archive, not "
                                    "a semicolon-delimited CSV: %1")
                                    .arg(terminalSafe(file.fileName()));
    } else {
        messageBoxWarning(QApplication::activeWindow(), QObject::tr("Wrong File Format"),
                          QObject::tr("The selected file does not appear to be a valid Dreem CSV file.\n\nDreem data "
                                      "must be formatted as a semicolon-delimited CSV file. Please ensure your data "
                                      "is in CSV format and try again."),
                          QMessageBox::Ok, QMessageBox::Ok);
    }
    return true;
}

bool DreemLoader::recordingOf(const QHash<QString, QString> &row, qint64 &start, qint64 &end) const
{
    const DeviceClock plain;
    const ExportTime from = exportTime(row.value(keyColumn()), plain);
    const ExportTime to = exportTime(row.value(QStringLiteral("Stop Time")), plain);
    start = from.fields;
    end = to.fields;
    return from.valid && !from.instant && to.valid && end > start;
}

Session *DreemLoader::readRow(const QHash<QString, QString> &row)
{
    const QString startText = row.value(keyColumn());
    const ExportTime start = exportTime(startText, clock());
    // What of the row cannot be read; the first thing found is said.
    QString invalid;
    const auto fails = [&](const QString &column, const QString &text, const char *what) {
        if (invalid.isEmpty())
            invalid = QStringLiteral("its %1 \"%2\" is %3").arg(column, text, QLatin1String(what));
    };
    SessionID id = 0;
    if (start.valid) {
        id = SessionID(start.ms / 1000);
        if (knownSession(id))
            return nullptr;
    } else {
        fails(QStringLiteral("Start Time"), startText, "no date and time");
    }
    const QString stopText = row.value(QStringLiteral("Stop Time"));
    const ExportTime stop = exportTime(stopText, clock());
    // Two instants as they are; else the night lasts as long as the device's clock says. Whole
    // seconds, as the start's id.
    const qint64 stopAt = start.instant && stop.instant ? stop.ms : start.ms + (stop.fields - start.fields);
    const qint64 stopMs = stopAt / 1000 * 1000;
    // A night must end after it starts.
    if (!stop.valid || stopMs / 1000 <= start.ms / 1000)
        fails(QStringLiteral("Stop Time"), stopText, "no date and time after the start");
    auto seconds = [&](const char *column) {
        const QString text = row.value(QString::fromLatin1(column));
        const QTime time = QTime::fromString(text, QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            fails(QString::fromLatin1(column), text, "no duration");
        return time.isValid() ? QTime(0, 0).secsTo(time) : 0;
    };
    auto number = [&](const char *column) {
        bool ok = false;
        const QString text = row.value(QString::fromLatin1(column));
        const int value = text.toInt(&ok);
        if (!ok)
            fails(QString::fromLatin1(column), text, "not a whole number");
        return value;
    };
    const int onset = seconds("Sleep Onset Duration");
    const int light = seconds("Light Sleep Duration");
    const int deep = seconds("Deep Sleep Duration");
    const int rem = seconds("REM Duration");
    const int wake = seconds("Wake After Sleep Onset Duration");
    const int awakenings = number("Number of awakenings");
    const int efficiency = number("Sleep efficiency");
    if (!invalid.isEmpty()) {
        rowDamage(invalid);
        return nullptr;
    }

    const QString hypnogram = row.value(QStringLiteral("Hypnogram"));
    // The export closes it: a row cut inside it lacks the end.
    if (!hypnogram.isEmpty() && !hypnogram.endsWith(u']'))
        rowDamage(QStringLiteral("its Hypnogram does not end with \"]\""));
    const QStringList epochs = hypnogram.mid(1, hypnogram.size() - 2).split(u',', Qt::KeepEmptyParts);

    Session *night = newSession(id);
    if (!night)
        return nullptr;
    QHash<ChannelID, QVariant> &settings = night->settings();
    settings[ch::Awakenings] = awakenings;
    settings[ch::TimeToZ] = onset / 60;
    settings[ch::ZeoZQ] = efficiency;
    settings[ch::TimeInWake] = wake / 60;
    settings[ch::TimeInREM] = rem / 60;
    settings[ch::TimeInLight] = light / 60;
    settings[ch::TimeInDeep] = deep / 60;

    const qint64 startMs = qint64(id) * 1000;
    night->set_first(startMs);
    // Epoch 0 starts the night; the later ones keep to the recorder's 30-second grid, the first
    // of them on the grid's next line after the start.
    const qint64 aligned = (startMs / kEpochMs + 1) * kEpochMs;
    m_events.begin(night);
    qint64 t = startMs;
    const int last = int(epochs.size()) - 1;
    int unknown = 0;
    QString firstUnknown;
    for (int i = 0; i <= last; ++i) {
        const auto stage = dreemStages().constFind(epochs.at(i));
        if (stage == dreemStages().constEnd()) {
            if (unknown++ == 0)
                firstUnknown = QStringLiteral("epoch %1: \"%2\"").arg(i).arg(epochs.at(i));
            t = i == 0 ? aligned : t + kEpochMs;
            continue;
        }
        qint64 at = t;
        if (t > stopMs) {
            at = stopMs;
            if (i != last)
                qWarning().noquote() << QStringLiteral(
                                            "DreemLoader::readRow: %1 more hypnogram samples than time %2 %3")
                                            .arg(id)
                                            .arg(t)
                                            .arg(stopMs);
        }
        if (*stage != 0)
            m_events.add(ch::SleepStage, at, qint16(-*stage), kStageShape);
        else
            m_events.endAt(ch::SleepStage, at);
        t = i == 0 ? aligned : at + kEpochMs;
    }
    m_events.endAt(ch::SleepStage, stopMs);
    night->set_last(stopMs);
    // Their time passes without a stage.
    if (unknown > 0)
        rowDamage(QStringLiteral("%1 of its epochs hold an unknown sleep stage (%2)").arg(unknown).arg(firstUnknown));
    return night;
}
