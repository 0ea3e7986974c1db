#pragma once

#include "DormLib/import/machineLoader.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QTimer>

// One sample of an oximeter session.
struct OxiSample
{
    quint8 pulse = 0;      // beats per minute; 0: no reading
    quint8 spo2 = 0;       // percent; 0: no reading
    qint16 perfusion = 0;  // hundredths of a percent; only where hasPerfusion is set
};

// The base of the oximeter importers that the oximetry wizard drives: it keeps the sessions an
// import or a recording produced as sample lists keyed by their local start time, which the
// wizard turns into sessions, and the operations through which the wizard asks every model
// alike. GUI thread only.
class SerialOximeter : public MachineLoader
{
    Q_OBJECT

public:
    explicit SerialOximeter(QObject *parent = nullptr);
    // Deletes the collected sample lists.
    ~SerialOximeter() override;

    // An oximeter of series "Generic", imported now.
    MachineInfo defaultInfo() const override;

    // False when the start of the collected session was guessed (no device clock, no date in the file).
    virtual bool hasDeviceStartTime() const { return true; }
    // Milliseconds between two samples of a stored or file session.
    virtual int sampleIntervalMs() const { return 1000; }
    // Milliseconds between two samples of a live recording.
    virtual int plethIntervalMs() const { return 20; }
    // Puts the device back into its idle or live state.
    virtual void resetOximeter() {}
    // Interprets bytes received from the device.
    virtual void parseBytes(const QByteArray &bytes) { Q_UNUSED(bytes) }
    // Stops the subclass's pending time-outs.
    virtual void stopTimers() {}
    virtual void sendDataRequest() {}

    // Deletes every collected list, empties sessionRecords and clears oxirec.
    void resetImportData();

    // Every session collected since the last resetImportData, by local start time. The lists
    // belong to the oximeter.
    QMap<QDateTime, QList<OxiSample> *> sessionRecords;
    // The list the current import appends to; null when none; always one of sessionRecords.
    QList<OxiSample> *oxirec = nullptr;
    // The start of the current session.
    QDateTime startTime;
    bool portOpen = false;
    bool importStarted = false;
    bool hasPerfusion = false;

public slots:
    // Periodic check during a transfer.
    virtual void resetImportTimeout() {}
    // Periodic request while waiting for a transfer.
    virtual void startImportTimeout() {}

protected:
    // Starts a new session at start: an empty list, entered in sessionRecords (replacing and
    // deleting one of the same start) and made oxirec.
    void beginSession(const QDateTime &start);

    QTimer importTimer;
    QTimer resetTimer;
    quint16 productId = 0;
    quint16 vendorId = 0;
};
