#pragma once

#include "DormLib/import/serialOximeter.h"

#include <QByteArray>
#include <QElapsedTimer>

// The older Contec CMS50 oximeters (CMS50D+, CMS50E/F): they stream live packets, and upload the
// stored night when the user picks "upload" on the device; also reads the Contec PC software's
// files. One instance, registered at start-up.
class CMS50Loader : public SerialOximeter
{
    Q_OBJECT

public:
    CMS50Loader();
    ~CMS50Loader() override;

    // Creates and registers the one CMS50Loader; later calls do nothing.
    static void Register();

    // True when a profile is open and its oximeter type is this family (1); the path is ignored.
    bool Detect(const QString &path) override;
    // "import" waits for an upload (1), "live" starts a live recording (1), a Contec file is read
    // into sessionRecords (1 when read); anything else 0.
    int Open(const QString &path) override;
    int loaderVersion() const override { return 4; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    bool hasDeviceStartTime() const override { return !cms50dPlus; }
    void resetOximeter() override;
    void parseBytes(const QByteArray &bytes) override;
    void stopTimers() override;
    void sendDataRequest() override;

    // Reads a Contec file into a new session of sessionRecords; false when it cannot be read.
    bool readSpO2File(const QString &path);

public slots:
    void resetImportTimeout() override;
    void startImportTimeout() override;
    void shutdownPorts() override { closePort(); }

private:
    // The bytes of buffer consumed by the upload parser.
    int doImportMode();
    // The bytes of buffer consumed by the live parser.
    int doLiveMode();
    // Finds the header trios at start and begins the session; the position after them.
    int readHeader(int start);
    void resetAndClear();
    void write(const QByteArray &bytes, const char *failure);

    QElapsedTimer waitClock;
    QByteArray buffer;
    bool started_import = false;
    bool finished_import = false;
    bool gotRecords = false;
    bool cms50dPlus = false;
    int lastChunkCount = 0;
    int chunkCount = 0;
    int elapsedMs = 0;
};
