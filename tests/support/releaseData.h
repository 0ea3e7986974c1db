#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LoaderImportFixture;
class Preferences;
class ProfileBackup;

// Data stored by earlier builds of Quilm, kept in tests/data/releases (see its README): the cards,
// written once by the builders of tests/support, and for each commit the data folders its build
// stored them in (in Europe/Berlin) and a backup package of the ResMed profile. An upgrade test
// puts a stored folder in place and opens it as the next start of this build does:
//
//     LoaderImportFixture f;
//     QVERIFY(f.open(std::make_unique<ResmedLoader>()));
//     QVERIFY2(releasedata::putInPlace(f, releasedata::storedFolder("9760b8f", "resmed"), why), qPrintable(why));
//     registerLoader(new ResmedLoader);
//     UpgradeRunner(f).reopenUpgrading();
namespace releasedata {

// The zone the stored data was made in.
inline const QByteArray kStoredIn = "Europe/Berlin";

// The commits whose builds stored the data, the previous release first.
QStringList commits();
// The cards: "resmed", "yuwell-A" to "yuwell-F" (each layout) and "zeo" (a loader of files, which
// keeps no backup), which every commit stored; "resmed-spring" and "yuwell-spring", the days the
// clocks go forward around the device's noon, which only some did (stored(commit, card)).
QStringList cards();
// Whether that commit's build stored the card.
bool stored(const QString &commit, const QString &card);
// Whether a session of the card was disabled as the user disables one (the spring cards have none).
bool marked(const QString &card);

// tests/data/releases of the source tree that CTest names in QUILM_SOURCE_DIR; empty when unset.
QString root();
// The card as the device wrote it (a folder).
QString card(const QString &name);
// The files a loader of files is given (the export's CSV files, an oximeter's recordings); empty
// for a card of folders.
QStringList cardFiles(const QString &name);
// The data folder that commit's build stored the card in: quilm.db.gz beside Profiles/.
QString storedFolder(const QString &commit, const QString &card);
// That commit's backup package of the card's profile ("resmed", or "viatom" where it stored that
// card), with its card data.
QString package(const QString &commit, const QString &card = QStringLiteral("resmed"));

// Puts a stored data folder in place of the fixture's, which was opened and holds nothing yet: its
// database (unpacked) where the fixture's was, its profile folder (the devices' backups) in the
// fixture's data folder, and the database opened on it as a start opens it. Nothing in them names
// a folder of the machine that stored them, so nothing is rewritten. Then the next reopen (or
// UpgradeRunner) opens the profile. False, with why, when a step failed.
bool putInPlace(LoaderImportFixture &fixture, const QString &folder, QString &why);

// The data folder's preferences, through which a backup and a restore find the profile's folder:
// made for the scope when none are open, and let go at its end.
class DataFolderPreferences
{
public:
    DataFolderPreferences();
    ~DataFolderPreferences();
    DataFolderPreferences(const DataFolderPreferences &) = delete;
    DataFolderPreferences &operator=(const DataFolderPreferences &) = delete;

private:
    std::unique_ptr<Preferences> m_own;
};

// Backs up the fixture's profile "tester" with its card data into folder, setUp setting the
// package's other options (a date range): the package's path; empty, with why, when it failed.
QString backedUp(LoaderImportFixture &fixture, const QString &folder, QString &why,
                 const std::function<void(ProfileBackup &)> &setUp = {});

// Restores package in place of the fixture's profile "tester", as the restore dialog replaces a
// profile: the open profile and the registered loaders go first. False, with why, when it failed.
bool restored(LoaderImportFixture &fixture, const QString &package, QString &why);

// A build that reads the data as these builds stored it asks nothing; once a loader's data version
// goes up it asks for the upgrade. The devices of loaderName stored at version or later are set
// one behind it, so that the upgrade runs now, as it will run then. False when that failed.
bool behind(LoaderImportFixture &fixture, const QString &loaderName, int version);

// The starts, on the device's clock ("yyyyMMdd_HHmmss"), of the sessions the user disabled in the
// database of a stored folder: read in kStoredIn, where a winter night's start is the device's.
// Empty when none; "?" when the database could not be read.
QStringList disabledStarts(const QString &folder);

} // namespace releasedata
