#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

// Builds the files of Löwenstein prisma cards for tests: WMEDF signal files, event files, prisma
// SMART/SOFT and LINE cards and prisma VENT device folders with their day archives.
namespace prismacard {

// One WMEDF signal: width 1 or 2 bytes per sample ("#1", "#2"), 0 for an unmarked signal.
struct WmSignal
{
    WmSignal() = default;
    WmSignal(const QByteArray &label, int width, int samplesPerRecord, const QVector<qint16> &samples = {},
             const QByteArray &digitalMinimum = "-32768", const QByteArray &digitalMaximum = "32767",
             const QByteArray &physicalMinimum = "-100", const QByteArray &physicalMaximum = "100",
             const QByteArray &dimension = QByteArray())
        : label(label), width(width), samplesPerRecord(samplesPerRecord), samples(samples),
          digitalMinimum(digitalMinimum), digitalMaximum(digitalMaximum), physicalMinimum(physicalMinimum),
          physicalMaximum(physicalMaximum), dimension(dimension)
    {
    }

    QByteArray label;
    int width = 2;
    int samplesPerRecord = 1;
    QVector<qint16> samples; // record after record
    QByteArray digitalMinimum = "-32768";
    QByteArray digitalMaximum = "32767";
    QByteArray physicalMinimum = "-100";
    QByteArray physicalMaximum = "100";
    QByteArray dimension;
};

// A WMEDF file starting at start (read in EDFInfo::timeZone) with records of recordSeconds; as
// many records as the samples cover. headerRecords is written as the header's (ignored) count.
QByteArray wmedf(const QDateTime &start, const QList<WmSignal> &signalList, int recordSeconds = 1,
                 const QByteArray &headerRecords = "0");

// The event file of a prisma SMART/SOFT/LINE session.
struct DeviceEvent
{
    int kind = 0; // 0 setting, 1 parameter change
    int parameter = 0;
    int value = 0;
    int time = 0; // tenths of a second
};
struct RespEvent
{
    int id = 0;
    int endTime = 0;  // tenths of a second
    int duration = 0; // tenths of a second
    int strength = 0;
};
QByteArray eventFile(const QList<DeviceEvent> &deviceEvents, const QList<RespEvent> &respEvents = {});

// A night of minutes starting at start: "Pressure" (1 byte, 1/s) and "RespFlow" (2 bytes, 5/s);
// the pressure 2 cmH2O higher from minute pressureRaisedFrom on (-1: never).
QByteArray nightSignal(const QDateTime &start, int minutes, int pressureRaisedFrom = -1);

// Writes a zip archive of (entry name, content); false when it could not.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);

struct Session
{
    int number = 0;
    QByteArray events;
    QByteArray signalData;
};

// A prisma SMART card in root: config.pscfg, then each session's files in
// root/<serial folder>/<level-1 folder>/ (the folder named by the session's number).
bool writeSmartCard(const QString &root, const QString &serialHex, const QList<Session> &sessions,
                    const QString &devid = QStringLiteral("0x92"));
// A prisma LINE card in root: config.pcfg with device.xml, therapy.pdat with the session files.
bool writeLineCard(const QString &root, const QString &serial, const QList<Session> &sessions,
                   const QString &deviceType = QStringLiteral("22"));

// nights sessions, one a night from first at 22:30, with a few events and a CPAP setting set.
QList<Session> nights(const QDate &first, int count, int minutes = 60);

// prisma VENT

// One recording of a day archive: its number, signal file and event file (empty: none).
struct VentRecording
{
    QString number;
    QByteArray signalData;
    QByteArray events;
};
struct VentDay
{
    QString fileName; // "<n>_<yyyy-mm-dd>.zip"
    QByteArray parameterXml;
    QByteArray parametersMapXml;
    QList<VentRecording> recordings;
};
// device.xml of a prisma VENT device.
QByteArray ventDeviceXml(const QString &serial, const QString &type = QStringLiteral("5"),
                         const QString &typeText = QString(), const QString &wmNumber = QString());
// parametersmap.xml from (name, id) pairs.
QByteArray parametersMap(const QList<QPair<QString, int>> &names);
constexpr int kNoProgram = -99; // no program attribute
struct VentParameter
{
    QString time; // "h:mm:ss"
    int id = 0;
    int value = 0;
    int program = kNoProgram;
};
QByteArray parameterXml(const QDate &date, const QList<VentParameter> &changes);
// An S/T program 0 log dated date: EPAP 5, IPAP 12, backup rate 12, ramp 10 min.
VentDay standardVentDay(const QDate &date, int index, const QList<VentRecording> &recordings);
// A respiratory event file from (id, time in seconds, "begin"/"end", strength).
struct VentEvent
{
    int id;
    double time;
    QString kind;
    int strength = 0;
};
QByteArray ventEvents(const QList<VentEvent> &events);
// A device folder: device.xml, the marker file and the day archives.
bool writeVentFolder(const QString &folder, const QByteArray &deviceXml, const QList<VentDay> &days);

} // namespace prismacard
