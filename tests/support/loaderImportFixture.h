#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class FilingProfile;
class Machine;
class MachineLoader;
class Profile;
class StoredProfile;
class TestDatabase;

// Imports into a fresh stored profile as the main window does: the loader's Open inside one
// transaction, committed when it succeeded, and the loader told the outcome.
//
//     LoaderImportFixture f;
//     QVERIFY(f.open(std::make_unique<ResmedLoader>()));
//     QCOMPARE(f.import(cardFolder), 3);
class LoaderImportFixture
{
public:
    LoaderImportFixture();
    // Rolls back a transaction a failed test left open.
    ~LoaderImportFixture();
    LoaderImportFixture(const LoaderImportFixture &) = delete;
    LoaderImportFixture &operator=(const LoaderImportFixture &) = delete;

    // A fresh database and profile (the open profile) importing with loader; false when they failed.
    bool open(std::unique_ptr<MachineLoader> loader);

    // Imports the data at path: Open's result, or -100 when no transaction could begin.
    int import(const QString &path);

    Profile *profile() const;
    TestDatabase &db() const;
    FilingProfile &filing() const;
    MachineLoader &loader() const { return *m_loader; }
    // Puts another loader (a subclass) in place for the next imports.
    void setLoader(std::unique_ptr<MachineLoader> loader);
    // The profile's machine of the loader with that serial, or null.
    Machine *machine(const QString &serial) const;

    // The first column of the first row, as a number.
    int scalar(const QString &sql) const;
    // Samples or events stored in the channel for the session of that id.
    int eventCount(qint64 sessionId, int channel) const;

private:
    std::unique_ptr<StoredProfile> m_stored;
    std::unique_ptr<MachineLoader> m_loader;
};

// The rows of a query on the shared connection, cells joined by "|"; one "error: " line when it fails.
QStringList queryRows(const QString &sql);
