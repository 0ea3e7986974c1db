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
    // Finds the device's serial port and opens it; true on success (sets importStarted).
    virtual bool openPort() { return false; }
    // Closes the port (clears importStarted).
    virtual void closePort() { importStarted = false; }
    // The attached device as "vendor model"; empty when the loader cannot tell.
    virtual QString usbDeviceString() const { return QString(); }
    // Sets the device's clock to the computer's time.
    virtual void setDeviceClock() {}
    virtual QString modelName() { return QString(); }
    virtual QString vendorName() { return QString(); }
    virtual QString userName() { return QString(); }
    virtual QString deviceIdent() { return QString(); }
    // Writes the device identifier.
    virtual void setDeviceID(const QString &ident) { Q_UNUSED(ident) }
    // True for devices driven by commands (they list and send stored recordings on request).
    virtual bool acceptsCommands() const { return false; }
    // Recordings stored on the device.
    virtual int sessionCount() { return 0; }
    // Length in seconds of stored recording index, asked of the device and kept for the transfer.
    virtual int sessionDuration(int index) { Q_UNUSED(index) return 0; }
    // Start of stored recording index; invalid when unknown.
    virtual QDateTime deviceDateTime(int index) { Q_UNUSED(index) return QDateTime(); }
    // Asks the device for stored recording index.
    virtual void requestSession(int index) { Q_UNUSED(index) }
    // Length in seconds of the recording about to be transferred.
    virtual void setSessionDuration(int seconds) { Q_UNUSED(seconds) }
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
    // Set when the first data of a transfer or recording arrived; Open clears it.
    bool readingStarted = false;

signals:
    // Plethysmogram samples of a live recording, one byte each, plethIntervalMs apart.
    void updatePlethy(const QByteArray &samples);
    // The transfer or live recording has finished.
    void importComplete(SerialOximeter *oximeter);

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

// The registered oximeter loaders, each as a SerialOximeter (null for one that is not).
QList<SerialOximeter *> serialOximeterLoaders();
