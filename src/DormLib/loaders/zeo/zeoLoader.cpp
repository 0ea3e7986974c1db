#include "DormLib/loaders/zeo/zeoLoader.h"

#include "DormLib/common/localClock.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/schema.h"

#include <QDateTime>
#include <QDebug>

namespace {

const QString kLoaderName = QStringLiteral("ZEO");
const qint64 kEpochMs = 30000;
// Stage values are quarters, so that the device's stage 6 lies between light and deep.
const RunEventLists::Shape kStageShape{0.25F, -5.0F, 0.0F};

bool s_registered = false;

// The start of a night on the device's clock (deviceClockMs); -1 when neither of the export's
// forms fits. Date and time apart: read as one in local time, a time the zone skips is lost.
qint64 startOfNight(const QString &text)
{
    const QString date = text.section(u' ', 0, 0);
    const QString time = text.section(u' ', 1);
    qint64 start = deviceClockMs(QDate::fromString(date, QStringLiteral("MM/dd/yyyy")),
                                 QTime::fromString(time, QStringLiteral("HH:mm")));
    if (start < 0)
        start = deviceClockMs(QDate::fromString(date, QStringLiteral("yyyy-MM-dd")),
                              QTime::fromString(time, QStringLiteral("HH:mm:ss")));
    return start;
}

QStringList epochsOf(const QHash<QString, QString> &row)
{
    return row.value(QStringLiteral("Detailed Sleep Graph")).trimmed().split(u' ', Qt::KeepEmptyParts);
}

} // namespace

ZEOLoader::ZEOLoader() : CsvFileLoader(MT_SLEEPSTAGE) {}

void ZEOLoader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering ZEOLoader";
    registerLoader(new ZEOLoader());
    s_registered = true;
}

QStringList ZEOLoader::fileNameFilters() const
{
    return {QStringLiteral("Zeo CSV File (*.csv)")};
}

MachineInfo ZEOLoader::defaultInfo() const
{
    return MachineInfo(MT_SLEEPSTAGE, 0, kLoaderName, QObject::tr("Zeo"), QObject::tr("Zeo Sleep Manager"), QString(),
                       QString(), QObject::tr("Personal Sleep Coach"), QDateTime::currentDateTime(), loaderVersion());
}

const QString &ZEOLoader::loaderName() const
{
    return kLoaderName;
}

bool ZEOLoader::recordingOf(const QHash<QString, QString> &row, qint64 &start, qint64 &end) const
{
    start = startOfNight(row.value(keyColumn()));
    end = start + epochsOf(row).size() * kEpochMs;
    return start >= 0;
}

Session *ZEOLoader::readRow(const QHash<QString, QString> &row)
{
    // A day the export lists without a recording.
    const QString startText = row.value(keyColumn());
    if (startText.isEmpty())
        return nullptr;
    const qint64 deviceStart = startOfNight(startText);
    if (deviceStart < 0) {
        rowDamage(QStringLiteral("its start of night \"%1\" is no date and time").arg(startText));
        return nullptr;
    }
    const qint64 start = clock().ms(deviceStart);
    const SessionID id = SessionID(start / 1000);
    if (knownSession(id))
        return nullptr;

    QString invalid;
    auto number = [&](const char *column) {
        bool ok = false;
        const QString text = row.value(QString::fromLatin1(column));
        const int value = text.toInt(&ok);
        if (!ok && invalid.isEmpty())
            invalid = QStringLiteral("its %1 \"%2\" is not a whole number").arg(QString::fromLatin1(column), text);
        return value;
    };
    const int zq = number("ZQ");
    const int timeToZ = number("Time to Z");
    const int wake = number("Time in Wake");
    const int rem = number("Time in REM");
    const int light = number("Time in Light");
    const int deep = number("Time in Deep");
    const int awakenings = number("Awakenings");
    if (!invalid.isEmpty()) {
        rowDamage(invalid);
        return nullptr;
    }
    // Not every export fills it in.
    const int morningFeel = row.value(QStringLiteral("Morning Feel")).toInt();

    Session *night = newSession(id);
    if (!night)
        return nullptr;
    QHash<ChannelID, QVariant> &settings = night->settings();
    settings[ch::Awakenings] = awakenings;
    settings[ch::MorningFeel] = morningFeel;
    settings[ch::TimeToZ] = timeToZ;
    settings[ch::ZeoZQ] = zq;
    settings[ch::TimeInWake] = wake;
    settings[ch::TimeInREM] = rem;
    settings[ch::TimeInLight] = light;
    settings[ch::TimeInDeep] = deep;

    qint64 t = start;
    night->set_first(t);
    m_events.begin(night);
    const QStringList epochs = epochsOf(row);
    int unknown = 0;
    QString firstUnknown;
    for (int i = 0; i < epochs.size(); ++i) {
        bool ok = false;
        const int stage = epochs.at(i).toInt(&ok);
        if (!ok || stage < 0 || stage == 5 || stage > 6) {
            if (unknown++ == 0)
                firstUnknown = QStringLiteral("epoch %1: \"%2\"").arg(i).arg(epochs.at(i));
        } else if (stage == 0) {
            m_events.endAt(ch::SleepStage, t);
        } else {
            m_events.add(ch::SleepStage, t, qint16(stage == 6 ? -15 : -4 * stage), kStageShape);
        }
        t += kEpochMs;
    }
    m_events.endAt(ch::SleepStage, t);
    night->set_last(t);
    // Their time passes without a stage.
    if (unknown > 0)
        rowDamage(QStringLiteral("%1 of its epochs hold an unknown sleep stage (%2)").arg(unknown).arg(firstUnknown));
    return night;
}
