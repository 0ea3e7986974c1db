// Imports aborted part-way keep the backup copies of what they stored: a rebuild from the backup
// gives those sessions back as they were, and the import that completes the card and a rebuild
// after it store what a clean import stores. One row per loader that backs up card files and
// lets an abort through while it reads.

#include "DormLib/import/importContext.h"
#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/loaders/fpicon/fpiconLoader.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/sefam/sefamLoader.h"
#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"
#include "DormLib/loaders/vrem/vremLoader.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include "support/apex/apexCard.h"
#include "support/bmc/bmcCard.h"
#include "support/fpicon/fpiconCard.h"
#include "support/loaderImportFixture.h"
#include "support/prisma/prismaCard.h"
#include "support/resmed/resmedCard.h"
#include "support/sefam/sefamCard.h"
#include "support/sleepstyle/sleepStyleCard.h"
#include "support/storedProfile.h"
#include "support/storedTables.h"
#include "support/testMain.h"
#include "support/vrem/vremFolder.h"
#include "support/yuwell/yuwellFolder.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A card of several nights for one loader.
struct CardKind
{
    // Writes the card below root; the path to import.
    std::function<QString(const QString &root)> write;
    std::function<std::unique_ptr<MachineLoader>()> loader;
    // The machine rebuilt.
    QString serial;
    // Whether the loader stores the sessions it read only at its end (or leaves them to the import
    // context): the abort then comes once a session was handed over rather than stored.
    bool storesAtEnd = false;
};

QString resmedCard(const QString &root)
{
    resmedcard::Card card;
    for (int i = 0; i < 5; ++i) {
        auto &night = card.addNight(QDateTime(QDate(2025, 3, 1 + i), QTime(22, 30)), 50 + 5 * i);
        night.events = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 900.0 + 60 * i, 18}};
    }
    return resmedcard::write(root, card) ? root : QString();
}

// Two devices of two nights each: the abort comes while the second is read.
QString sleepStyleCard(const QString &root)
{
    sleepstylecard::Card first = sleepstylecard::nightlyCard(QDate(2024, 3, 1), 2, 60, 2);
    sleepstylecard::Card second = sleepstylecard::nightlyCard(QDate(2024, 3, 3), 2, 60, 2);
    second.serial = QStringLiteral("SS9999");
    return sleepstylecard::write(root, first) && sleepstylecard::write(root, second) ? root : QString();
}

QString fpiconCard(const QString &root)
{
    QList<fpiconcard::Device> devices;
    for (const QString &serial : {QStringLiteral("150722123456"), QStringLiteral("150722654321")}) {
        fpiconcard::Device device;
        device.serial = serial;
        for (int night = 0; night < 2; ++night) {
            fpiconcard::SummaryRecord record;
            record.start = QDateTime(QDate(2019, 3, 10 + night + (devices.isEmpty() ? 0 : 2)), QTime(22, 0),
                                     QTimeZone::utc());
            record.duration = 10;
            record.obstructive = night + 1;
            device.sessions << record;
            fpiconcard::DetailEntry detail;
            detail.start = record.start;
            detail.records << fpiconcard::DetailRecord() << fpiconcard::DetailRecord();
            device.details << detail;
        }
        devices << device;
    }
    for (const fpiconcard::Device &device : std::as_const(devices)) {
        if (!fpiconcard::writeDevice(root, device))
            return QString();
    }
    return root;
}

QString vremCard(const QString &root)
{
    vremfolder::Folder folder;
    const qint64 first = 1709330400; // 1 March 2024 22:00 UTC
    for (int n = 0; n < 4; ++n) {
        const qint64 start = first + qint64(n) * 86400;
        folder.program << vremfolder::programLine(start * 1000, (start + 120) * 1000);
        folder.data[QStringLiteral("OD123")][QStringLiteral("OD%1.dat").arg(n + 1, 4, 10, QLatin1Char('0'))] =
            vremfolder::night(start, 120);
    }
    return vremfolder::write(root + QStringLiteral("/VREM_data"), folder) ? root : QString();
}

QString apexCard(const QString &root)
{
    QList<apexcard::Summary> nights;
    QList<apexcard::Detail> detail;
    for (int n = 0; n < 4; ++n) {
        const QDateTime start(QDate(2024, 3, 1 + n), QTime(22, 0));
        nights << apexcard::Summary{start, start.addSecs(90 * 60), 8, 24, 95, 20};
        QList<apexcard::Minute> minutes(90, apexcard::Minute{85, 0, 0, 0, 0});
        minutes[10] = apexcard::Minute{120, 0, 1 + n, 1, 0};
        detail << apexcard::Detail{start, minutes};
    }
    return apexcard::writeCard(root + QStringLiteral("/APAPDATA/00000000"), nights, &detail) ? root : QString();
}

QString sefamCard(const QString &root)
{
    const QString data = root + QStringLiteral("/1200R/0001");
    const QDateTime first(QDate(2024, 5, 1), QTime(22, 0));
    const qint64 epoch = 1714600000;
    for (int n = 0; n < 4; ++n) {
        const sefamcard::Folder folder = sefamcard::nightFolder(QStringLiteral("DATA_%1").arg(n + 1), first.addDays(n),
                                                                epoch + n * 86400, 30 + 5 * n);
        if (!sefamcard::writeFolder(data, folder))
            return QString();
    }
    return root;
}

QString prismaCard(const QString &root)
{
    return prismacard::writeSmartCard(root, QStringLiteral("1A2B"), prismacard::nights(QDate(2024, 3, 1), 4)) ? root
                                                                                                            : QString();
}

// A layout E machine folder, one session folder a night.
QString yuwellCard(const QString &root)
{
    const QString machine = root + QStringLiteral("/YW");
    if (!yuwellfolder::writeFile(machine + QStringLiteral("/RunLog.bys"), "log"))
        return QString();
    for (int n = 0; n < 4; ++n) {
        const QDateTime start(QDate(2024, 3, 1 + n), QTime(22, 0));
        const QString folder = machine + QLatin1Char('/') + start.toString(QStringLiteral("yyyyMMddhhmm"));
        QList<yuwellfolder::MinuteE> minutes(3 + n);
        minutes[1].obstructive = true;
        if (!yuwellfolder::writeFile(folder + QStringLiteral("/01s.bys"),
                                     yuwellfolder::sessionFileE(start, start.addSecs(3600), "YH20240101000001"))
            || !yuwellfolder::writeFile(folder + QStringLiteral("/01m.bys"), yuwellfolder::minuteFileE(minutes)))
            return QString();
    }
    return root;
}

// Four nights, each with its index packet and its own waveform file.
QString bmcCard(const QString &root)
{
    bmccard::Card card;
    for (int n = 0; n < 4; ++n) {
        const bmccard::Card night = bmccard::oneNight(QDate(2023, 3, 15).addDays(n), 2 + n);
        card.headerDate = night.headerDate;
        card.days += night.days;
        bmccard::Packet packet = night.packets.first();
        packet.fileNumber = quint16(n);
        card.packets << packet;
        card.waveFiles += night.waveFiles;
    }
    return bmccard::writeCard(root + QStringLiteral("/card"), card) ? root + QStringLiteral("/card") : QString();
}

QHash<QString, CardKind> cardKinds()
{
    return {
        {QStringLiteral("ResMed"),
         {resmedCard, [] { return std::make_unique<ResmedLoader>(); }, QStringLiteral("23192876543")}},
        {QStringLiteral("SleepStyle"),
         {sleepStyleCard, [] { return std::make_unique<SleepStyleLoader>(); }, QStringLiteral("SS1234")}},
        {QStringLiteral("FPIcon"),
         {fpiconCard, [] { return std::make_unique<FPIconLoader>(); }, QStringLiteral("150722123456")}},
        {QStringLiteral("vREM"), {vremCard, [] { return std::make_unique<VREMLoader>(); }, QStringLiteral("123"), true}},
        {QStringLiteral("Apex"), {apexCard, [] { return std::make_unique<ApexLoader>(); }, QString(), true}},
        {QStringLiteral("Sefam"),
         {sefamCard, [] { return std::make_unique<SefamLoader>(); }, QStringLiteral("SN123456"), true}},
        {QStringLiteral("BMC"),
         {bmcCard, [] { return std::make_unique<BmcLoader>(); }, QStringLiteral("BMC12345678")}},
        {QStringLiteral("Yuwell"),
         {yuwellCard, [] { return std::make_unique<YuwellLoader>(); }, QStringLiteral("YH20240101000001"), true}},
        {QStringLiteral("prisma"),
         {prismaCard, [] { return std::make_unique<PrismaLoader>(); }, QStringLiteral("1A2B"), true}},
    };
}

// Each stored session: its id, whether it holds summaries only, and its event lists and samples.
QStringList storedSessions()
{
    QStringList rows = storedtables::rows(
        "SELECT s.session_id || ':' || s.summary_only || ':' || "
        "(SELECT COUNT(*) FROM event_lists e WHERE e.session_id = s.id) || ':' || "
        "(SELECT COALESCE(SUM(e.count), 0) FROM event_lists e WHERE e.session_id = s.id) FROM sessions s");
    rows.sort();
    return rows;
}

} // namespace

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

    int sessionRows() const { return m_import->scalar(QStringLiteral("SELECT COUNT(*) FROM sessions")); }

    // Imports the card and presses Abort as someone watching it would, the first time the import
    // lets the window answer after a session was stored (or handed over, of a loader that stores
    // at its end).
    int abortedImport()
    {
        MachineLoader &loader = m_import->loader();
        const int before = sessionRows();
        const auto press = [&]() {
            int done = sessionRows() - before;
            if (m_kind.storesAtEnd)
                done += loader.queuedSessionCount() + (loader.context() ? loader.context()->AddedSessionCount() : 0);
            if (done > 0 && !loader.abortRequested())
                loader.abortImport();
        };
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, press);
        const QMetaObject::Connection value = QObject::connect(&loader, &MachineLoader::setProgressValue, press);
        const QMetaObject::Connection message = QObject::connect(&loader, &MachineLoader::updateMessage, press);
        watch.start();
        const int result = m_import->import(m_path);
        QObject::disconnect(value);
        QObject::disconnect(message);
        return loader.abortRequested() ? result : -1000;
    }

private slots:
    void initTestCase()
    {
        StoredProfile::prepareProcess();
        ResmedLoader::Register();
        SleepStyleLoader::Register();
        FPIconLoader::Register();
        VREMLoader::Register();
        ApexLoader::Register();
        SefamLoader::Register();
        PrismaLoader::Register();
        YuwellLoader::Register();
        BmcLoader::Register();
    }
    void cleanupTestCase()
    {
        deleteLoaders();
        StoredProfile::finishProcess();
    }
    void cleanup() { m_import.reset(); }

    void abortedImportKeepsItsBackup_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"ResMed", "SleepStyle", "FPIcon", "vREM", "Apex", "Sefam", "BMC", "Yuwell", "prisma"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void abortedImportKeepsItsBackup()
    {
        QFETCH(QString, kind);
        m_kind = cardKinds().value(kind);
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
