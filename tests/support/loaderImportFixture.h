#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "DormLib/import/deviceRebuild.h"
#include "DormLib/import/skippedFile.h"

#include <memory>

class CpapImportRun;
class FilingProfile;
class Machine;
class MachineLoader;
class Profile;
class StoredProfile;
class TestDatabase;

// The harness of every loader's end-to-end tests: a fresh data folder and stored profile (the
// open profile) that device data is imported into as the application imports it, one
// CpapImportRun per import, and that can be closed and opened again as the next start of the
// program opens it. Use it between StoredProfile::prepareProcess and finishProcess.
//
//     LoaderImportFixture f;
//     QVERIFY(f.open(std::make_unique<ResmedLoader>()));
//     QCOMPARE(f.import(cardFolder), 3);
//     const auto before = f.snapshot();
class LoaderImportFixture
{
public:
    LoaderImportFixture();
    // Rolls back a transaction a failed test left open.
    ~LoaderImportFixture();
    LoaderImportFixture(const LoaderImportFixture &) = delete;
    LoaderImportFixture &operator=(const LoaderImportFixture &) = delete;

    // A fresh database and profile, importing with loader when one is given; false when they
    // could not be made.
    bool open(std::unique_ptr<MachineLoader> loader = nullptr);

    // Imports the data at path with the fixture's loader, or with the one given, in one run of
    // the application's import: its result, or -100 when no transaction could begin.
    int import(const QString &path);
    int import(MachineLoader &loader, const QString &path);
    // Imports files with the fixture's loader as the window's file import does (OpenFiles): the
    // files done, or -100 when no transaction could begin.
    int importFiles(const QStringList &files);

    // Data > Rebuild CPAP Data of the machine of that serial, as the window runs it: one import run
    // of the backup folder the loader recognises, whose reading takes the place of the sessions
    // it gives back; the others stay as they were (keptSessions, their nights keptNights). The
    // import's result; -200 without such a machine, -300 when the loader recognises no backup.
    int rebuild(const QString &serial);
    const QList<QDate> &keptNights() const { return m_kept; }
    const QList<DeviceRebuild::KeptSession> &keptSessions() const { return m_keptSessions; }

    // A new profile object for the same user and folder takes the place of the open one: its
    // machines come from their rows and their sessions and days from the database, as
    // Profile::OpenMachines and Profile::LoadMachineData read them. Register the loaders of the
    // stored machines first (their versions decide whether the data is current).
    bool reopen();

    Profile *profile() const;
    TestDatabase &db() const;
    FilingProfile &filing() const;
    MachineLoader &loader() const { return *m_loader; }
    // Puts another loader (a subclass) in place for the next imports.
    void setLoader(std::unique_ptr<MachineLoader> loader);
    // The profile's machine of the fixture's loader with that serial, or null.
    Machine *machine(const QString &serial) const;

    // The files the last import noted as passed over.
    const QList<SkippedFile> &skippedFiles() const { return m_skipped; }
    // What the last import said of recordings it skipped for another under their id; empty: none.
    const QString &skippedRecordings() const { return m_skippedRecordings; }

    // The first column of the first row, as a number.
    int scalar(const QString &sql) const;
    // Samples or events stored in the channel for the session of that id.
    int eventCount(qint64 sessionId, int channel) const;
    // Every table's rows by content (storedtables::contents), to compare whole stored states.
    QMap<QString, QStringList> snapshot() const;

private:
    // Runs the import and keeps what it noted as passed over.
    int runImport(CpapImportRun &run);

    std::unique_ptr<StoredProfile> m_stored;
    std::unique_ptr<MachineLoader> m_loader;
    QList<SkippedFile> m_skipped;
    QString m_skippedRecordings;
    QList<QDate> m_kept;
    QList<DeviceRebuild::KeptSession> m_keptSessions;
};
