// Imports aborted part-way keep the backup copies of what they stored: a rebuild from the backup
// gives those sessions back as they were, and the import that completes the card and a rebuild
// after it store what a clean import stores. One row per loader that backs up card files and
// lets an abort through while it reads.

#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"

#include "backedUpCards.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using backedupcards::CardKind;
using backedupcards::storedSessions;

class TestAbortedImportBackup : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoaderImportFixture> m_import;
    CardKind m_kind;
    QString m_path;

    // A fresh profile that backs up cards unpacked, as the fingerprints of a rebuild's files
    // then equal those of the card's.
    void restart()
    {
        m_import = std::make_unique<LoaderImportFixture>();
        QVERIFY(m_import->open(m_kind.loader()));
        m_import->profile()->session->setBackupCardData(true);
        m_import->profile()->session->setCompressBackupData(false);
    }

    int abortedImport() { return backedupcards::abortedRun(*m_import, m_kind, [this] { return m_import->import(m_path); }); }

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
    void cleanup() { m_import.reset(); }

    void abortedImportKeepsItsBackup_data()
    {
        backedupcards::addKindRows();
    }

    void abortedImportKeepsItsBackup()
    {
        QFETCH(QString, kind);
        m_kind = backedupcards::cardKinds().value(kind);
        QTemporaryDir card;
        m_path = m_kind.write(card.path());
        QVERIFY(!m_path.isEmpty());

        restart();
        const int all = m_import->import(m_path);
        QVERIFY(all > 1);
        const QStringList clean = storedtables::importedContent();

        // What the abort kept, a rebuild from the backup gives back with its recordings.
        restart();
        const int kept = abortedImport();
        QVERIFY2(kept > 0 && kept < all, qPrintable(QStringLiteral("%1 of %2 kept").arg(kept).arg(all)));
        const QStringList aborted = storedSessions();
        QVERIFY(m_import->rebuild(m_kind.serial) >= 0);
        QVERIFY(m_import->keptNights().isEmpty());
        const QStringList rebuilt = storedSessions();
        for (const QString &session : aborted)
            QVERIFY2(rebuilt.contains(session), qPrintable(session + " is not rebuilt as it was"));

        // The import that completes the card, and a rebuild after it, store what a clean one stores.
        restart();
        QCOMPARE(abortedImport(), kept);
        QCOMPARE(m_import->import(m_path), all - kept);
        QCOMPARE(storedtables::importedContent(), clean);
        QVERIFY(m_import->rebuild(m_kind.serial) >= 0);
        QVERIFY(m_import->keptNights().isEmpty());
        QCOMPARE(storedtables::importedContent(), clean);
    }
};

QUILM_TEST_GUILESS_MAIN(TestAbortedImportBackup)
#include "tst_abortedImportBackup.moc"
