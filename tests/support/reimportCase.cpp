#include "support/reimportCase.h"

#include "support/logCapture.h"
#include "support/sourceDamage.h"
#include "support/storedTables.h"
#include "support/testFiles.h"

#include "DormLib/import/machineLoader.h"

#include <QDir>
#include <QFile>
#include <QtTest>

ReimportCase::ReimportCase(LoaderMaker makeLoader) : m_makeLoader(std::move(makeLoader)) { }

bool ReimportCase::restart(bool keepFolder)
{
    // The old profile goes first: one database is open at a time.
    m_import.reset();
    if (!keepFolder || !m_dir)
        m_dir = std::make_unique<QTemporaryDir>();
    m_import = std::make_unique<LoaderImportFixture>();
    if (!m_import->open(m_makeLoader()) || !m_dir->isValid())
        return false;
    // As in the program: what a loader says of its machines (spot checks, say) is found through it.
    registerLoader(m_makeLoader().release());
    return true;
}

void ReimportCase::close()
{
    m_import.reset();
    m_dir.reset();
}

void ReimportCase::keepAsClean()
{
    m_clean = storedtables::imported();
}

QString ReimportCase::differenceFromClean(bool notes) const
{
    QMap<QString, QStringList> clean = m_clean;
    QMap<QString, QStringList> now = storedtables::imported();
    if (!notes) {
        clean.remove(QStringLiteral("imported_files"));
        now.remove(QStringLiteral("imported_files"));
    }
    return storedtables::difference(clean, now, 20);
}

bool ReimportCase::rewrite(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QDir(path).removeRecursively();
    return testfiles::writeFile(path, bytes);
}

bool ReimportCase::warnsAbout(const LogCapture &log, const QString &loaderClass, const QString &path)
{
    for (const QString &line : log.texts(QtWarningMsg)) {
        if (line.startsWith(loaderClass + QStringLiteral("::")) && line.contains(path))
            return true;
    }
    return false;
}

void ReimportCase::damagedThenIntact(const std::function<int()> &import, const std::function<bool()> &writeIntact,
                                     const Damaged &damaged, int intactResult, int repeatResult)
{
    {
        LogCapture log;
        QCOMPARE(import(), damaged.result);
        QCOMPARE(m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")), damaged.sessions);
        if (damaged.named.isEmpty()) {
            QVERIFY2(!warnsAbout(log, damaged.loaderClass, damaged.path), qPrintable(log.problems().join('\n')));
            QVERIFY(m_import->skippedFiles().isEmpty());
        } else {
            QVERIFY2(warnsAbout(log, damaged.loaderClass, damaged.path)
                         && !log.problems().filter(damaged.path).filter(damaged.named).isEmpty(),
                     qPrintable(log.problems().join('\n')));
            QCOMPARE(m_import->skippedFiles().size(), 1);
            QCOMPARE(m_import->skippedFiles().first().path, damaged.path);
        }
    }
    QVERIFY(!differenceFromClean().isEmpty());

    QVERIFY(writeIntact());
    const int repaired = import();
    if (repeatResult == intactResult)
        QCOMPARE(repaired, intactResult);
    else
        QVERIFY(repaired >= 0);
    QVERIFY(m_import->skippedFiles().isEmpty());
    QString diff = differenceFromClean();
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    LogCapture log;
    QCOMPARE(import(), repeatResult);
    diff = differenceFromClean();
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QVERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("is read again")).isEmpty());
}

void ReimportCase::addDamageColumns()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("find");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("sessions");
    QTest::addColumn<QString>("named");
}

void ReimportCase::addWholeFileDamages(const QString &prefix, int result, int sessions)
{
    const QString name = prefix.isEmpty() ? QString() : prefix + QLatin1Char(' ');
    QTest::newRow(qPrintable(name + QStringLiteral("emptied")))
        << "emptied" << QString() << qint64(0) << QByteArray() << result << sessions << "it is empty";
    QTest::newRow(qPrintable(name + QStringLiteral("a folder")))
        << "folder" << QString() << qint64(0) << QByteArray() << result << sessions << "it is a folder, not a file";
    QTest::newRow(qPrintable(name + QStringLiteral("a link")))
        << "link" << QString() << qint64(0) << QByteArray() << result << sessions
        << "it is a link, and links are not followed";
}

bool ReimportCase::damageAsRowSays(const QString &path, const QString &loaderClass, Damaged &damaged)
{
    QFETCH(QString, kind);
    QFETCH(QString, find);
    QFETCH(qint64, at);
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(int, sessions);
    QFETCH(QString, named);
    damaged = {result, sessions, loaderClass, path, named};
    qint64 offset = at;
    if (!find.isEmpty()) {
        // "hex:" and hex digits stand for bytes that are no text.
        const QByteArray bytesToFind = find.startsWith(QLatin1String("hex:"))
            ? QByteArray::fromHex(find.mid(4).toLatin1())
            : find.toUtf8();
        const qsizetype found = testfiles::readFile(path).indexOf(bytesToFind);
        if (found < 0)
            return false;
        offset += found;
    }
    return sourcedamage::apply(path, kind, offset, bytes);
}
