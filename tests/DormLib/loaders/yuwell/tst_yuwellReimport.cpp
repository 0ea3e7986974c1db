// Sequences of Yuwell imports: a damaged copy of a card followed by the intact card, and the
// other way round; the copy table of ReimportTest on cards of layout D.

#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/model/machine.h"
#include "DormLib/model/session.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/loaderImportFixture.h"
#include "support/logCapture.h"
#include "support/reimportTest.h"
#include "support/storedFigures.h"
#include "support/storedTables.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/testZone.h"
#include "support/yuwell/yuwellFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>
#include <optional>

using namespace yuwellfolder;

namespace {

const QByteArray kSerialA = "YH69000000000003";
const QDate kFirstNight(2024, 3, 1);

QDateTime nightStart(int i)
{
    return QDateTime(kFirstNight.addDays(i), QTime(22, 10 * i, 0));
}

// Three nights of five minutes in a layout: each minute's values differ, so a changed byte shows.
// In layout D the last night may hold fewer minutes (lastMinutes), as a card copied while the
// device still recorded it holds it: its summary, minute and flow files written so far.
bool writeCard(const QString &root, const QString &layout, int lastMinutes = 5)
{
    if (layout == "B") {
        QList<EntryB> entries;
        QList<QPair<int, QByteArray>> blocks;
        int offset = 0;
        for (int i = 0; i < 3; ++i) {
            QList<MinuteB> minutes(5);
            for (int k = 0; k < 5; ++k)
                minutes[k] = {quint8(60 + 5 * k + i), quint8(90 + k), k == 2, k == 3, quint8(55 + k), false, quint8(k)};
            EntryB e;
            e.start = nightStart(i);
            e.minutes = 5;
            e.blockOffset = quint16(offset);
            const QByteArray block = blockB(minutes);
            blocks.append({offset, block});
            offset += block.size();
            entries.append(e);
        }
        return writeFile(root + "/YHSD-NEW.BYS", fileB("YH58000000000001", entries, blocks));
    }
    bool ok = writeFile(root + "/RunLog.bys", "log");
    for (int i = 0; i < 3; ++i) {
        const QDateTime start = nightStart(i);
        if (layout == "A") {
            DataFileF f;
            f.start = start;
            f.end = start.addSecs(300);
            f.serial = kSerialA;
            f.closed = true;
            f.records = QList<MinuteF>(5);
            for (int k = 0; k < 5; ++k)
                f.records[k] = {quint8(60 + 5 * k + i), k == 2, k == 3, false, quint8(k)};
            ok = ok && writeFile(root + QStringLiteral("/YH690/0010000%1.BYS").arg(i + 1), dataFileF(f));
            continue;
        }
        const int count = i == 2 ? lastMinutes : 5;
        QList<MinuteD> minutes(count);
        QList<QByteArray> flow;
        for (int k = 0; k < count; ++k) {
            minutes[k] = {quint8(60 + 5 * k + i), k == 2, false, k == 3, quint8(k), quint8(90 + k), quint8(55 + k)};
            QByteArray samples(600, '\0');
            for (int j = 0; j < 600; ++j)
                samples[j] = char(40 + (j + k + i) % 60);
            flow.append(samples);
        }
        const QString folder = root + QStringLiteral("/s%1/").arg(i + 1);
        ok = ok && writeFile(folder + "01s.bys", summaryD(start, start.addSecs(60 * count), "YH68000000000002"))
            && writeFile(folder + "01m.bys", minuteFileD(minutes)) && writeFile(folder + "01d.bys", flowFileD(flow, -1, 1201));
    }
    return ok;
}

// The file of the second night that a damage hits.
QString target(const QString &root, const QString &file)
{
    if (file == "minutes")
        return root + "/s2/01m.bys";
    if (file == "flow")
        return root + "/s2/01d.bys";
    if (file == "session")
        return root + "/YH690/00100002.BYS";
    return root + "/YHSD-NEW.BYS";
}

// Where a record's byte, a header byte of the file and a record's clear-airway flag lie.
struct Offsets
{
    int header; // the record count, or in layout B the second entry's CPAP pressure
    int record;
    int flag; // no card of these tests flags a clear airway: the damage gives the machine a channel
};

Offsets offsetsOf(const QString &file)
{
    if (file == "minutes")
        return {6, 8 + 18 * 2, 8 + 18 * 2 + 3};
    if (file == "flow")
        return {6, 8 + 1201 + 700, -1};
    if (file == "session")
        return {46, 51 + 10 * 2, 51 + 10 * 2 + 5};
    // The second block follows a 37-byte first one.
    return {3072 + 30 + 14, 30208 + 37 + 1 + 7 * 2, 30208 + 37 + 1 + 7 * 2 + 5};
}

// Damages the file as the kind says; its time of change goes an hour back, as a copy made
// earlier would have it.
void damage(const QString &path, const QString &file, const QString &kind)
{
    QByteArray bytes = testfiles::readFile(path);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(QFile::remove(path));
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
        return;
    }
    if (kind == "link") {
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), path));
        return;
    }
    const Offsets at = offsetsOf(file);
    if (kind == "cut")
        bytes.chop(file == "B" ? bytes.size() - 30000 : 9);
    else if (kind == "emptied")
        bytes.clear();
    else if (kind == "header")
        bytes[at.header] = char(bytes.at(at.header) + 3);
    else if (kind == "record")
        bytes[at.record] = char(bytes.at(at.record) + 7);
    else if (kind == "flag")
        bytes[at.flag] = char(1);
    QVERIFY(testfiles::writeFile(path, bytes));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadWrite));
    QVERIFY(written.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

// What imports decide: the stored rows of the tables they write (ids and times of writing aside).
QMap<QString, QStringList> imported(const QMap<QString, QStringList> &snapshot)
{
    QMap<QString, QStringList> tables;
    for (const char *table : {"machines", "sessions", "session_settings", "session_channels", "session_channel_values",
                              "respiratory_events", "session_summaries", "session_slices", "event_lists", "event_data",
                              "imported_files", "daily_summaries"})
        tables.insert(QLatin1String(table), snapshot.value(QLatin1String(table)));
    return tables;
}

} // namespace

class TestYuwellReimport : public ReimportTest
{
    Q_OBJECT

    // The copy table's card: layout D, whose flow waveform tells one copy of a night from another.
    std::unique_ptr<MachineLoader> makeLoader() const override { return std::make_unique<YuwellLoader>(); }
    QString loaderClass() const override { return QStringLiteral("YuwellLoader"); }
    bool writeIntact() const override { return rewritten(card(), 5); }
    // The last night as the card held it two minutes in.
    bool writePart() const override { return rewritten(card(), 2); }
    // Two copies of the card side by side, each a folder of its own in name order.
    bool writeBothCopies(bool shortFirst) const override
    {
        return QDir(card()).removeRecursively() && writeCard(card() + "/copy1", "D", shortFirst ? 2 : 5)
            && writeCard(card() + "/copy2", "D", shortFirst ? 5 : 2);
    }
    // With card backups, which a rebuild reads.
    int importData() const override
    {
        f().profile()->session->setBackupCardData(true);
        return f().import(card());
    }
    int intactResult() const override { return 3; }
    int repeatResult() const override { return 0; }
    int cleanSessions() const override { return 3; }

    // By layout and the zone it was made in: the tables, and what was recorded.
    QHash<QString, QPair<QMap<QString, QStringList>, QStringList>> m_clean;

    QString card() const { return folder() + QStringLiteral("/card"); }
    // The card of layout D written afresh in place of whatever is there.
    static bool rewritten(const QString &root, int lastMinutes)
    {
        return QDir(root).removeRecursively() && writeCard(root, "D", lastMinutes);
    }

    void restart() { QVERIFY(m_case.restart()); }
    // The card written afresh.
    void newCard(const QString &layout) { rewriteCard(layout); }
    // What a clean import of the intact card stores, once per layout and zone.
    QMap<QString, QStringList> clean(const QString &layout, QStringList *recorded = nullptr)
    {
        const QString key = layout + QLatin1Char('/') + QString::fromLatin1(qgetenv("TZ"));
        if (!m_clean.contains(key)) {
            restart();
            newCard(layout);
            if (f().import(card()) != 3 || !f().reopen())
                return {};
            m_clean.insert(key, {imported(f().snapshot()), storedfigures::recordings()});
            restart();
        }
        if (recorded)
            *recorded = m_clean.value(key).second;
        return m_clean.value(key).first;
    }
    // What is stored against the clean import: its tables in one zone, what was recorded across
    // zones.
    QString differenceFromClean(const QMap<QString, QStringList> &cleanImport, const QStringList &recorded)
    {
        if (m_acrossZones)
            return storedfigures::difference(storedfigures::recordings(), recorded);
        if (!f().reopen())
            return QStringLiteral("the profile could not be opened again");
        return storedtables::difference(cleanImport, imported(f().snapshot()));
    }
    // The intact card over the damaged one in its folder, as the user copies the card again.
    void rewriteCard(const QString &layout)
    {
        QVERIFY(QDir(card()).removeRecursively());
        QVERIFY(writeCard(card(), layout));
    }

    // How a damaged copy is met, with the zone rows: the damaged copy and the intact card in the
    // first zone, the later runs in the second. The B rows of layout B's index file with them.
    static void damageTable(const QStringList &kinds, bool withB = false)
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome"); // "named": stored, the file named; "silent"; "refused": -1
        zoneColumns();
        // Damage that leaves whole records of other values is read as it stands.
        const QHash<QString, QString> outcomes{{"cut", "named"},     {"header", "named"}, {"record", "silent"},
                                               {"flag", "silent"},   {"emptied", "named"}, {"folder", "named"},
                                               {"link", "named"}};
        for (const ZoneRow &zone : zoneRows()) {
            const auto row = [&zone](const QString &name, const char *layout, const char *file, const QString &kind,
                                     const QString &outcome) {
                QTest::addRow("%s, %s", qPrintable(name), zone.name)
                    << layout << file << kind << outcome << zone.first << zone.second;
            };
            for (const QString &kind : kinds) {
                row(QStringLiteral("D minute file, ") + kind, "D", "minutes", kind, outcomes.value(kind));
                if (kind != "flag")
                    row(QStringLiteral("D flow file, ") + kind, "D", "flow", kind, outcomes.value(kind));
                row(QStringLiteral("A session file, ") + kind, "A", "session", kind, outcomes.value(kind));
            }
            if (withB) {
                row(QStringLiteral("B index entry"), "B", "B", QStringLiteral("header"), QStringLiteral("silent"));
                row(QStringLiteral("B record"), "B", "B", QStringLiteral("record"), QStringLiteral("silent"));
                row(QStringLiteral("B clear-airway flag"), "B", "B", QStringLiteral("flag"), QStringLiteral("silent"));
                row(QStringLiteral("B cut"), "B", "B", QStringLiteral("cut"), QStringLiteral("refused"));
            }
        }
    }

private slots:
    // A damaged copy, then the intact card in its place: every table as a clean import of the
    // intact card leaves it, and the intact card once more changes nothing. Damage that can be
    // seen is named (file, or the file's entry) and noted as a file passed over, so the run fails
    // keeping what it read. A flag the intact card does not have gives the machine a channel the
    // intact card takes away again: every day's counts of it are NULL again, as a clean import
    // leaves them.
    void damagedCopyThenIntactCard_data()
    {
        damageTable({"cut", "header", "record", "flag", "emptied", "folder", "link"}, true);
    }
    void damagedCopyThenIntactCard()
    {
        QFETCH(QString, layout);
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        std::optional<TestZone> in;
        QVERIFY(enterFirstZone(in).isEmpty());
        QStringList recorded;
        const QMap<QString, QStringList> cleanImport = clean(layout, &recorded);
        QVERIFY(!cleanImport.isEmpty());

        newCard(layout);
        const QString path = target(card(), file);
        damage(path, file, kind);
        LogCapture log;
        const int result = f().import(card());
        if (outcome == "refused") {
            QCOMPARE(result, -1);
        } else {
            QVERIFY2(result >= 2, qPrintable(QString::number(result)));
            QCOMPARE(f().skippedFiles().size(), outcome == "named" ? 1 : 0);
        }
        if (outcome == "named") {
            QCOMPARE(f().skippedFiles().first().path, path);
            QVERIFY2(!log.problems().filter(path).isEmpty(), qPrintable(log.problems().join('\n')));
        }

        rewriteCard(layout);
        toSecondZone(in);
        QVERIFY(f().import(card()) >= 0);
        QCOMPARE(f().skippedFiles().size(), 0);
        QVERIFY2(f().skippedRecordings().isEmpty(), qPrintable(f().skippedRecordings()));
        QCOMPARE(differenceFromClean(cleanImport, recorded), QString());
        QCOMPARE(f().import(card()), 0);
        QCOMPARE(differenceFromClean(cleanImport, recorded), QString());
    }


    // A stored session older than the import's cut-off is not read again when its file changed:
    // it could not be stored again, and would be lost.
    void changedSessionBeforeTheCutOff()
    {
        newCard("D");
        QCOMPARE(f().import(card()), 3);
        const QMap<QString, QStringList> before = imported(f().snapshot());
        f().profile()->session->setIgnoreOlderSessions(true);
        f().profile()->session->setIgnoreOlderSessionsDate(kFirstNight.addDays(10));
        damage(target(card(), "minutes"), "minutes", "record");
        QCOMPARE(f().import(card()), 0);
        QCOMPARE(storedtables::difference(before, imported(f().snapshot())), QString());
    }

    // A session read again because its file changed keeps the user's choice to leave it out.
    void readAgainStaysLeftOut()
    {
        newCard("D");
        QCOMPARE(f().import(card()), 3);
        const qint64 second = nightStart(1).toSecsSinceEpoch();
        Session *stored = f().machine(QStringLiteral("YH68000000000002"))->SessionExists(SessionID(second));
        QVERIFY(stored);
        stored->setEnabled(false);
        damage(target(card(), "minutes"), "minutes", "record");
        QCOMPARE(f().import(card()), 1);
        QCOMPARE(f().scalar(QStringLiteral("SELECT enabled FROM sessions WHERE session_id = %1").arg(second)), 0);
        QCOMPARE(f().scalar("SELECT SUM(enabled) FROM sessions"), 2);
    }

    // The intact card first, then a damaged copy: what was stored stays, and so does the
    // backup's copy of the file; the damage is named.
    void damagedCopyAfterIntactCard_data()
    {
        damageTable({"cut", "emptied", "folder", "link"});
    }
    void damagedCopyAfterIntactCard()
    {
        QFETCH(QString, layout);
        QFETCH(QString, file);
        QFETCH(QString, kind);
        std::optional<TestZone> in;
        QVERIFY(enterFirstZone(in).isEmpty());
        QStringList recorded;
        const QMap<QString, QStringList> cleanImport = clean(layout, &recorded);
        newCard(layout);
        f().profile()->session->setBackupCardData(true);
        QCOMPARE(f().import(card()), 3);
        const QString path = target(card(), file);
        const QByteArray intact = testfiles::readFile(path);
        Machine *machine = f().machine(layout == "A" ? QString::fromLatin1(kSerialA) : QStringLiteral("YH68000000000002"));
        QVERIFY(machine);
        // Layout A's files, shorter than a serial search reads, make their folder a device folder
        // given itself: the backup holds that folder.
        const QString copy = machine->getBackupPath()
                             + (layout == "A" ? QFileInfo(path).fileName() : QDir(card()).relativeFilePath(path));
        QCOMPARE(testfiles::readFile(copy), intact);
        damage(path, file, kind);
        toSecondZone(in);
        LogCapture log;
        QCOMPARE(f().import(card()), 0);
        QCOMPARE(testfiles::readFile(copy), intact);
        QCOMPARE(f().skippedFiles().size(), 1);
        QCOMPARE(f().skippedFiles().first().path, path);
        QVERIFY2(!log.problems().filter(path).isEmpty(), qPrintable(log.problems().join('\n')));
        QCOMPARE(differenceFromClean(cleanImport, recorded), QString());
    }
};

QUILM_TEST_GUILESS_MAIN(TestYuwellReimport)
#include "tst_yuwellReimport.moc"
