#pragma once

#include "DormLib/import/serialOximeter.h"

#include <QDateTime>

// The importer of ChoiceMMed MD300W1 oximeter files (".dat"). It talks to no device: reading a
// file leaves its sessions of one-second samples in sessionRecords for the oximetry wizard.
class MD300W1Loader : public SerialOximeter
{
    Q_OBJECT

public:
    MD300W1Loader();
    ~MD300W1Loader() override;

    // Creates and registers the one MD300W1Loader; later calls do nothing.
    static void Register();

    // Always false: the card scan never picks it.
    bool Detect(const QString &path) override;
    // "import" and "live" are the wizard's requests (no data follows either); a ".dat" path is
    // read into sessionRecords. 1 when accepted, 0 when not.
    int Open(const QString &path) override;
    // -1: the files become sessions only through the oximetry wizard, so a file import stores
    // nothing and must not say it did.
    int OpenFile(const QString &path) override;
    int loaderVersion() const override { return 1; }
    MachineInfo defaultInfo() const override;
    const QString &loaderName() const override;
    void stopTimers() override;

    // Reads one ".dat" file into sessionRecords: a new session wherever the clock jumps 360 s or
    // more, empty samples for shorter gaps. False (told) when the file is missing, unreadable or short.
    bool readDatFile(const QString &path);

public slots:
    void resetImportTimeout() override {}
    void startImportTimeout() override {}

private:
    QDateTime m_liveStart;
};
