// A rebuild from the backup replaces what the backup gives back and keeps, with its recordings and
// named, every session it cannot give back: decided by the bytes the backup holds, not by file
// names. One row per loader that backs up card files.

#include "DormLib/import/importedFiles.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"

#include "backedUpCards.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using backedupcards::CardKind;
using backedupcards::storedSessions;

namespace {


// A stored unit and the backup's copy of a file it was read from.
struct UnitSource
{
    QString unit; // empty: a file every unit of the card was read from
    QString path;
    bool part = false;
};

// The first unit (by name) with a whole file whose copy in the backup holds the bytes it was read
// with; failing that, the first unit with a part of a file the backup holds; failing that (parts
// named after no file), the largest file the card was read through by.
UnitSource unitSource(const Machine *machine)
{
    const QString backup = const_cast<Machine *>(machine)->getBackupPath();
    QHash<QString, QStringList> copies;
    QDirIterator it(backup, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString name = it.fileName();
        if (name.endsWith(QLatin1String(".gz")))
            name.chop(3);
        copies[name].append(it.filePath());
    }
    const QStringList rows = storedtables::rows(
        QStringLiteral("SELECT night, file_name, size, content_hash, modified_at = -1 FROM imported_files WHERE night "
                       "<> '' AND machine_id = %1 ORDER BY modified_at = -1, night, file_name")
            .arg(machine->m_databaseId));
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        if (cells.size() != 5)
            continue;
        const QString name = cells.at(1).section(QLatin1Char('/'), -1).section(QLatin1Char('#'), 0, 0);
        for (const QString &path : copies.value(name)) {
            const QFileInfo file(path);
            const bool part = cells.at(4) == QLatin1String("1");
            if (part
                || (file.size() == cells.at(2).toLongLong() && ImportedFiles::of(file).hash == cells.at(3)))
                return {cells.at(0), path, part};
        }
    }
    UnitSource largest{QString(), QString(), true};
    for (const QString &name : storedtables::rows(
             QStringLiteral("SELECT file_name FROM imported_files WHERE night = '' AND machine_id = %1 ORDER BY size DESC")
                 .arg(machine->m_databaseId))) {
        if (largest.path.isEmpty() && copies.contains(name))
            largest.path = copies.value(name).first();
    }
    return largest;
}

} // namespace

class TestDeviceRebuild : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoaderImportFixture> m_import;
    CardKind m_kind;
    std::unique_ptr<QTemporaryDir> m_card;
    QString m_path;

    void importCard(const QString &kind, bool compress = false)
    {
        m_kind = backedupcards::cardKinds().value(kind);
        m_card = std::make_unique<QTemporaryDir>();
        m_path = m_kind.write(m_card->path());
        QVERIFY(!m_path.isEmpty());
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(m_kind.loader()));
        m_import->profile()->session->setBackupCardData(true);
        m_import->profile()->session->setCompressBackupData(compress);
        QVERIFY(m_import->import(m_path) > 1);
    }

    int machineSessions() const
    {
        return m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions s JOIN machines m ON m.id = s.machine_id "
                                               "WHERE COALESCE(m.serial_number, '') = '%1'")
                                    .arg(m_kind.serial));
    }

    QString keptText() const
    {
        QStringList kept;
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            kept << QStringLiteral("%1 %2: %3").arg(s.id).arg(s.date.toString(Qt::ISODate), s.why);
        return kept.join(QStringLiteral("; "));
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        backedupcards::registerLoaders();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void cleanup()
    {
        m_import.reset();
        m_card.reset();
    }

    void intactBackupGivesACleanImport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("compress");
        for (const QString &kind : backedupcards::kindNames())
            QTest::newRow(qPrintable(kind)) << kind << false;
        QTest::newRow("ResMed, packed backup") << QStringLiteral("ResMed") << true;
    }

    // Every session comes back from the backup, as a clean import stores it.
    void intactBackupGivesACleanImport()
    {
        QFETCH(QString, kind);
        QFETCH(bool, compress);
        importCard(kind, compress);
        const QStringList clean = storedtables::importedContent();
        const QStringList sessions = storedSessions();
        const int own = machineSessions();

        for (int round = 0; round < 2; ++round) {
            QVERIFY(m_import->rebuild(m_kind.serial) > 0);
            QVERIFY2(m_import->keptSessions().isEmpty(), qPrintable(keptText()));
            QCOMPARE(storedSessions(), sessions);
            // Packed copies are noted as they lie in the backup.
            if (!compress)
                QCOMPARE(storedtables::importedContent(), clean);
        }
        QVERIFY(m_import->reopen());
        QCOMPARE(m_import->machine(m_kind.serial)->sessionList().size(), own);
    }

    void damagedBackupKeepsTheUnit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("damage");
        for (const QString &kind : backedupcards::kindNames()) {
            for (const char *damage : {"removed", "emptied", "other bytes"})
                QTest::newRow(qPrintable(kind + QLatin1Char(' ') + QLatin1String(damage)))
                    << kind << QString::fromLatin1(damage);
        }
    }

    // A unit whose source the backup no longer holds as it was read keeps its sessions, with their
    // recordings, and is named; nothing stored is lost.
    void damagedBackupKeepsTheUnit()
    {
        QFETCH(QString, kind);
        QFETCH(QString, damage);
        importCard(kind);
        const QStringList before = storedSessions();
        const int own = machineSessions();
        const UnitSource source = unitSource(m_import->machine(m_kind.serial));
        QVERIFY2(!source.path.isEmpty(), "no noted source lies in the backup");

        QFile file(source.path);
        if (damage == QLatin1String("removed")) {
            QVERIFY(file.remove());
        } else if (damage == QLatin1String("emptied")) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.close();
        } else {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            QVERIFY(!bytes.isEmpty());
            // A part lies somewhere in its file: past its head, every byte differs.
            const qsizetype from = source.part ? qMin<qsizetype>(64, bytes.size() / 4) : bytes.size() / 2;
            const qsizetype to = source.part ? bytes.size() : from + 1;
            for (qsizetype i = from; i < to; ++i)
                bytes[i] = char(bytes.at(i) ^ 0x5a);
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
            file.close();
        }

        const int result = m_import->rebuild(m_kind.serial);
        // Without a file the whole card is read from, nothing of it is read: nothing changes.
        if (source.unit.isEmpty() && result < 0) {
            QCOMPARE(storedSessions(), before);
            QVERIFY(m_import->keptSessions().isEmpty());
            return;
        }
        QVERIFY(result >= 0);
        const QStringList after = storedSessions();
        for (const QString &session : before)
            QVERIFY2(after.contains(session), qPrintable(session + " is lost; kept: " + keptText()));
        QCOMPARE(after.size(), before.size());

        // The unit is named: its night, or its session; a file of every unit names some.
        QVERIFY2(!m_import->keptSessions().isEmpty(), "nothing is named");
        bool named = source.unit.isEmpty();
        const QDate night = QDate::fromString(source.unit, Qt::ISODate);
        for (const DeviceRebuild::KeptSession &s : m_import->keptSessions())
            named = named || (night.isValid() ? s.date == night : QString::number(s.id) == source.unit);
        QVERIFY2(named, qPrintable(source.unit + " is not named; kept: " + keptText()));

        // What was kept is what the next start shows.
        QVERIFY(m_import->reopen());
        QCOMPARE(m_import->machine(m_kind.serial)->sessionList().size(), own);
    }

    void abortedRebuildKeepsEverySession_data()
    {
        backedupcards::addKindRows();
    }

    // What an aborted rebuild read again is the backup's reading, the rest stays as it was: the
    // same data as before.
    void abortedRebuildKeepsEverySession()
    {
        QFETCH(QString, kind);
        importCard(kind);
        const QStringList clean = storedtables::importedContent();
        const int own = machineSessions();

        const auto rebuild = [this] { return m_import->rebuild(m_kind.serial); };
        int result = backedupcards::abortedRun(*m_import, m_kind, rebuild);
        // A loader that lets the window answer only before it stores anything is stopped there.
        if (result == -1000)
            result = backedupcards::abortedRun(*m_import, m_kind, rebuild, 0);
        QVERIFY2(result != -1000, "the rebuild ended before Abort was pressed");
        QVERIFY(result >= 0);
        QCOMPARE(storedtables::importedContent(), clean);
        QVERIFY(m_import->reopen());
        QCOMPARE(m_import->machine(m_kind.serial)->sessionList().size(), own);

        // A rebuild after it reads the rest.
        QVERIFY(m_import->rebuild(m_kind.serial) > 0);
        QVERIFY2(m_import->keptSessions().isEmpty(), qPrintable(keptText()));
        QCOMPARE(storedtables::importedContent(), clean);
    }
};

QUILM_TEST_GUILESS_MAIN(TestDeviceRebuild)
#include "tst_deviceRebuild.moc"
