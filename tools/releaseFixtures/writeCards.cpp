// Writes the cards that earlier releases store for the upgrade tests, with this tree's builders of
// test data. make.sh copies this file into a worktree as tests/DormLib/loaders/tst_releaseWriteCards.cpp
// (its own executable) and runs it with RELEASE_CARDS naming the folder to write into.
//
// Nights in winter and in summer, so that the offset of a European or American zone differs
// between them; none on a night the clocks change (the loaders' own tests cover those). Short
// recordings keep the cards small: three builds' copies of each are committed.

#include "support/resmed/recordings.h"
#include "support/testZone.h"
#include "support/viatom/viatomFiles.h"
#include "support/yuwell/yuwellFolder.h"
#include "support/zeo/zeoExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimeZone>
#include <QtTest>

namespace {

QString cardsRoot()
{
    return qEnvironmentVariable("RELEASE_CARDS");
}

// A device clock's time: the fields as they are, no zone.
QDateTime device(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// A night in the sleep manager's export: its 30-second epochs, asleep now and then awake.
zeoexport::Night zeoNight(const QDateTime &start, int minutes)
{
    QStringList graph;
    for (int e = 0; e < minutes * 2; ++e)
        graph << QString::number(e % 9 == 0 ? 0 : 1 + e % 4);
    return {start.toString(QStringLiteral("MM/dd/yyyy HH:mm")), graph.join(u' ')};
}

} // namespace

class ReleaseWriteCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!cardsRoot().isEmpty(), "RELEASE_CARDS names no folder"); }

    // Two nights of a mask taken off and put on again (one in winter, one in summer), a nap in a
    // summer afternoon and a night STR.edf alone gives.
    void resmed()
    {
        const QString root = cardsRoot() + QStringLiteral("/resmed");
        QVERIFY(QDir(root).removeRecursively());
        const QList<resmedcard::Recording> recordings = {
            {QDate(2025, 1, 10), QTime(22, 30), 12}, {QDate(2025, 1, 10), QTime(23, 15), 10},
            {QDate(2025, 1, 24), QTime(23, 0), 10},  {QDate(2025, 2, 14), QTime(22, 45), 300, false},
            {QDate(2025, 7, 11), QTime(23, 0), 12},  {QDate(2025, 7, 12), QTime(2, 40), 10},
            {QDate(2025, 7, 12), QTime(15, 10), 10}, {QDate(2025, 8, 2), QTime(22, 20), 12},
        };
        // The device writes its clock, whatever zone this runs in.
        TestZone utc("UTC");
        QVERIFY(resmedcard::writeRecordings(
            root, recordings, {{"Obstructive Apnea", 120, 12}, {"Hypopnea", 300, 15}, {"Central Apnea", 480, 10}}));
    }

    void yuwell_data()
    {
        QTest::addColumn<char>("layout");
        for (const char layout : {'A', 'B', 'C', 'D', 'E', 'F'})
            QTest::addRow("%c", layout) << layout;
    }
    // A night of two sessions and a nap in winter, two nights in summer.
    void yuwell()
    {
        QFETCH(char, layout);
        const QString root = cardsRoot() + QStringLiteral("/yuwell-") + QLatin1Char(layout);
        QVERIFY(QDir(root).removeRecursively());
        const QList<yuwellfolder::Recording> recordings = {
            {device(2025, 1, 14, 22, 30), 240}, {device(2025, 1, 15, 3, 10), 180}, {device(2025, 1, 15, 14, 0), 60},
            {device(2025, 2, 20, 23, 0), 420},  {device(2025, 7, 8, 22, 45), 400}, {device(2025, 8, 15, 23, 30), 360},
        };
        QVERIFY(yuwellfolder::writeRecordings(root, layout, "YH55000000000046", recordings));
    }

    // The days Europe's clocks go forward, around the device's noon, where the night before and
    // the new night meet: two recordings either side of it (2025), recordings cut at noon and one
    // after them (2024), a night and a nap before noon (2026). Stored in Berlin, earlier builds
    // lost or overlapped some of them.
    void resmedSpring()
    {
        const QString root = cardsRoot() + QStringLiteral("/resmed-spring");
        QVERIFY(QDir(root).removeRecursively());
        const QList<resmedcard::Recording> recordings = {
            {QDate(2024, 3, 31), QTime(11, 40), 20}, {QDate(2024, 3, 31), QTime(12, 0), 10},
            {QDate(2024, 3, 31), QTime(12, 45), 10}, {QDate(2025, 3, 30), QTime(11, 10), 10},
            {QDate(2025, 3, 30), QTime(12, 10), 10}, {QDate(2026, 3, 28), QTime(23, 0), 30},
            {QDate(2026, 3, 29), QTime(11, 20), 10},
        };
        TestZone utc("UTC");
        QVERIFY(resmedcard::writeRecordings(
            root, recordings, {{"Obstructive Apnea", 120, 12}, {"Hypopnea", 300, 15}, {"Central Apnea", 480, 10}}));
    }
    // The same days on a Yuwell card of layout E.
    void yuwellSpring()
    {
        const QString root = cardsRoot() + QStringLiteral("/yuwell-spring");
        QVERIFY(QDir(root).removeRecursively());
        const QList<yuwellfolder::Recording> recordings = {
            {device(2024, 3, 31, 11, 40), 20}, {device(2024, 3, 31, 12, 0), 10}, {device(2024, 3, 31, 12, 45), 10},
            {device(2025, 3, 30, 11, 10), 10}, {device(2025, 3, 30, 12, 10), 10}, {device(2026, 3, 28, 23, 0), 30},
            {device(2026, 3, 29, 11, 20), 10},
        };
        QVERIFY(yuwellfolder::writeRecordings(root, 'E', "YH55000000000046", recordings));
    }

    // An O2Ring's night in winter, one file of 8 h 42 min at 4 s: a loader of files that keeps no
    // backup, stored by earlier builds without notes in its package.
    void viatom()
    {
        const QString root = cardsRoot() + QStringLiteral("/viatom");
        QVERIFY(QDir(root).removeRecursively());
        viatomfiles::HeaderFile file;
        file.start = device(2025, 1, 10, 22, 48);
        file.duration = 522 * 60;
        file.samples = viatomfiles::night(522 * 15, 7);
        file.summary = viatomfiles::Summary{85, 12, 4, 120, 30000, 50};
        QVERIFY(viatomfiles::writeFile(
            root + QStringLiteral("/O2Ring 2345/") + viatomfiles::timedName(file.start, QStringLiteral("O2Ring_")),
            file.data()));
    }

    // A loader that keeps no backup: its export, nights in winter and in summer.
    void zeo()
    {
        const QString root = cardsRoot() + QStringLiteral("/zeo");
        QVERIFY(QDir(root).removeRecursively() && QDir().mkpath(root));
        QVERIFY(
            zeoexport::write(root + QStringLiteral("/zeodata.csv"),
                             {zeoNight(device(2025, 1, 12, 22, 40), 420), zeoNight(device(2025, 2, 3, 23, 15), 390),
                              zeoNight(device(2025, 6, 21, 23, 5), 360), zeoNight(device(2025, 8, 9, 22, 50), 450)}));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ReleaseWriteCards cards;
    return QTest::qExec(&cards, argc, argv);
}

#include "tst_releaseWriteCards.moc"
