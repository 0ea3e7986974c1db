#pragma once

#include "DormLib/import/serialOximeter.h"

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <functional>

// The command-driven Contec oximeters (CMS50F3.7 family: CMS50F, CMS50I, CMS50H): the host asks
// for the device's identity and stored sessions and fetches one session; also reads the Contec
// PC software's files. One instance, registered at start-up.
class CMS50F37Loader : public SerialOximeter
{
    Q_OBJECT

public:
    CMS50F37Loader();
    ~CMS50F37Loader() override;

    // Creates and registers the one CMS50F37Loader; later calls do nothing.
    static void Register();

    // True when the open profile's oximeter type is this family (0); the path is ignored.
    bool Detect(const QString &path) override;
    // "import" prepares a session transfer (1); "live" is not supported (0); a Contec file is read
    // into sessionRecords (1 when read); anything else 0.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 0; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;

    QDateTime deviceDateTime(int session) override;
    QList<QDateTime> deviceDateTimes(const QList<int> &lengths) override;
    int sessionDuration(int session) override;
    int sessionCount() override;
    QString userName() override;
    QString modelName() override;
    QString vendorName() override;
    QString usbDeviceString() override;
    void requestSession(int session) override;
    void setDeviceClock() override;
    QString deviceIdent() override;
    void setDeviceID(const QString &id) override;
    void eraseStoredSession(int first, int session) override;
    bool acceptsCommands() override { return true; }
    // Finds the adapter (by its ids, else a Bluetooth "rfcomm" port), opens it at 115200 baud and
    // asks its model: only a port that answers as this device is kept open and reset.
    bool openPort() override;
    bool hasDeviceStartTime() const override { return !cms50dPlus; }
    void setSessionDuration(int duration) override { reportedDuration = duration; }
    void resetOximeter() override;
    void parseBytes(const QByteArray &bytes) override;
    void stopTimers() override;
    void sendDataRequest() override;

    int userCount();
    int deviceInfo();
    // Writes one 9-byte command; param (0..127) goes to byte 4 when not negative.
    void sendCommand(quint8 code, int param = -1);

    // Reads a Contec file into a new session of sessionRecords; false when it cannot be read.
    bool readSpO2File(const QString &path);

public slots:
    void resetImportTimeout() override;
    void startImportTimeout() override { }
    void shutdownPorts() override { closePort(); }
    void nextCommand();

private:
    // The start of stored session number session on the device's clock (deviceClockMs).
    qint64 deviceClockOf(int session);
    // Processes events until done() holds or 2000 ms have passed.
    void waitFor(const std::function<bool()> &done);
    void writeBytes(const QByteArray &bytes, const char *what, const char *failure);
    // Writes a query and waits for its answer; -1 when none came.
    int queryCount(quint8 code, int &member, const char *what);
    QString queryText(quint8 code, QString &member, const char *what);
    // Asks the model of an opened port; false when it did not answer as this device.
    bool identify();
    bool tryPort(bool found);
    void interpretAnswer(int p, int length);
    void startTransfer(quint8 type);
    void appendData(int p);

    int sequence = 0;
    QByteArray buffer;
    bool transferActive = false;
    bool transferDone = false;
    bool cms50dPlus = false;
    int lastChunkCount = 0;
    int chunkCount = 0;
    int packetCount = 0;
    QDate impDate;
    QTime impTime;
    QString user;
    int reportedSessionCount = -1;
    int reportedDuration = -1;
    int reportedUserCount = -1;
    int userIndex = 0;
    int reportedDeviceInfo = -1;
    QString model;
    QString vendor;
    QString deviceId;
    int durationDivisor = 2;
    int selSession = 0;
    int ackCount = 0;
    int modelPacketCount = 0;
    // The packet type that started the running transfer.
    quint8 lastTransferType = 0;
};
