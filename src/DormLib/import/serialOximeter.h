#pragma once

#include "DormLib/database/importedFilesRepository.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/import/serialPort.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QTimer>

class DeviceClock;

// One sample of an oximeter session.
struct OxiSample
{
    quint8 pulse = 0;      // beats per minute; 0: no reading
    quint8 spo2 = 0;       // percent; 0: no reading
    qint16 perfusion = 0;  // hundredths of a percent; only where hasPerfusion is set
};

// The base of the oximeter importers that the oximetry wizard drives: it keeps the sessions an
// import or a recording produced as sample lists keyed by their start, which the wizard turns
// into sessions, and the operations through which the wizard asks every model alike. A start the
// device's clock gives is placed by the device-time rule (localClock.h). GUI thread only.
class SerialOximeter : public MachineLoader
{
    Q_OBJECT

public:
    explicit SerialOximeter(QObject *parent = nullptr);
    // Deletes the collected sample lists.
    ~SerialOximeter() override;

    // -1, told: oximeter files become sessions only through the oximetry wizard, so a file
    // import would store nothing and must not say it did.
    int OpenFile(const QString &path) override;

    // An oximeter of series "Generic", imported now.
    MachineInfo defaultInfo() const override;

    // Start of stored session number session on the device; invalid when unknown.
    virtual QDateTime deviceDateTime(int session) { Q_UNUSED(session) return QDateTime(); }
    // The starts of the stored sessions 0 to lengths.size() - 1, their lengths in seconds given:
    // on the day the clocks go forward where one lies depends on the others (DeviceClock).
    virtual QList<QDateTime> deviceDateTimes(const QList<int> &lengths);
    // Length in seconds of stored session number session.
    virtual int sessionDuration(int session) { Q_UNUSED(session) return 0; }
    // Number of sessions stored on the device.
    virtual int sessionCount() { return 0; }
    virtual QString userName() { return QString(); }
    virtual QString modelName() { return QString(); }
    virtual QString vendorName() { return QString(); }
    // Display name of the connected device; empty when the loader has none.
    virtual QString usbDeviceString() { return QString(); }
    // Asks the device to send stored session number session.
    virtual void requestSession(int session) { Q_UNUSED(session) }
    // Writes the computer's date and time to the device.
    virtual void setDeviceClock() {}
    virtual QString deviceIdent() { return QString(); }
    virtual void setDeviceID(const QString &id) { Q_UNUSED(id) }
    virtual void eraseStoredSession(int first, int session) { Q_UNUSED(first) Q_UNUSED(session) }
    // True for devices driven by commands, which list and send their stored sessions on request.
    virtual bool acceptsCommands() { return false; }
    // Remembers in portName the first port whose description or name holds keyword (ignoring
    // case; an empty keyword matches nothing), else the first that reports both ids equal to
    // vendorId and productId. False when none matched; portName is then unchanged.
    virtual bool findSerialPort(const QString &keyword, quint16 vendorId, quint16 productId);
    // Opens portName (searched by the adapter's ids when empty) at 19200 baud, 8 data bits, odd
    // parity, one stop bit. False when no port was found or it cannot be opened.
    virtual bool openPort();
    virtual void closePort();
    // False when the start of the collected session was guessed (no device clock, no date in the file).
    virtual bool hasDeviceStartTime() const { return true; }
    // Milliseconds between two samples of a stored or file session.
    // Tells the subclass the length of the session the user picked.
    virtual void setSessionDuration(int duration) { Q_UNUSED(duration) }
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

    // Deletes every collected list, empties sessionRecords and sessionParts and clears oxirec.
    void resetImportData();

    // The start of a session the device's clock gives (deviceClockMs), read on clock; invalid when
    // the device time is.
    static QDateTime startOn(const DeviceClock &clock, qint64 deviceMs);
    // The same for a recording read alone, lengthMs long: the clock knows it and no other.
    static QDateTime startAlone(qint64 deviceMs, qint64 lengthMs);

    // Every session collected since the last resetImportData, by start. The lists belong to the
    // oximeter.
    QMap<QDateTime, QList<OxiSample> *> sessionRecords;
    // For a file that holds many sessions, the part each was read from (its records' bytes, named
    // after the file and the first record's time on the device's clock): what finds the stored
    // session again in any zone. A session read from a file of its own has none: the file is its
    // source.
    QMap<QDateTime, FileFingerprint> sessionParts;
    // The list the current import appends to; null when none; always one of sessionRecords.
    QList<OxiSample> *oxirec = nullptr;
    // The port found by findSerialPort; empty until a search succeeded.
    QString portName;
    SerialPort serial;
    // The start of the current session.
    QDateTime startTime;
    bool portOpen = false;
    bool importStarted = false;
    bool hasPerfusion = false;
    // Set when the first data of a transfer or recording arrived; Open clears it.
    bool readingStarted = false;

signals:
    void noDeviceFound();
    void deviceDetected();
    // Plethysmogram bytes of one received chunk of a live recording, plethIntervalMs apart.
    void updatePlethy(QByteArray plethy);
    // A stored-session transfer (or a recording) has ended.
    void importComplete(SerialOximeter *oximeter);

public slots:
    // Reads what the port holds: closes the port when an abort was asked, else parses it.
    virtual void dataAvailable();
    // Periodic check during a transfer.
    virtual void resetImportTimeout() {}
    // Periodic request while waiting for a transfer.
    virtual void startImportTimeout() {}
    // Closes the port, goes idle and announces the end.
    virtual void stopRecording();
    // Closes the ports after an import.
    virtual void shutdownPorts() {}

protected:
    // Starts a new session at start: an empty list, entered in sessionRecords (replacing and
    // deleting one of the same start, and its part) and made oxirec.
    void beginSession(const QDateTime &start);

    QTimer importTimer;
    QTimer resetTimer;
    quint16 productId = 0;
    quint16 vendorId = 0;

    // Opens portName at baudRate and parity (8 data bits, one stop bit, no flow control), marks
    // it open and feeds its data to dataAvailable. False when it cannot be opened.
    bool openNamedPort(qint32 baudRate, QSerialPort::Parity parity);
};

// Every registered oximeter loader as a SerialOximeter, in registration order; null for one that
// is not.
QList<SerialOximeter *> serialOximeterLoaders();
