#pragma once

// Cards of several nights for each loader that backs up card files, for the tests of what a
// backup gives back (aborted imports, rebuilds). Included by the loaders' tests alone.

#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/apex/apexLoader.h"
#include "DormLib/loaders/bmc/bmcLoader.h"
#include "DormLib/loaders/fpicon/fpiconLoader.h"
#include "DormLib/loaders/intellipap/intellipapLoader.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/loaders/prisma/prismaVentLoader.h"
#include "DormLib/loaders/resmed/resmedLoader.h"
#include "DormLib/loaders/sefam/sefamLoader.h"
#include "DormLib/loaders/sleepstyle/sleepStyleLoader.h"
#include "DormLib/loaders/vrem/vremLoader.h"
#include "DormLib/loaders/yuwell/yuwellLoader.h"

#include "DormLib/import/edfInfo.h"
#include "DormLib/import/importContext.h"

#include "support/apex/apexCard.h"
#include "support/bmc/bmcCard.h"
#include "support/fpicon/fpiconCard.h"
#include "support/intellipap/intellipapCard.h"
#include "support/loaderImportFixture.h"
#include "support/storedTables.h"
#include "support/prisma/prismaCard.h"
#include "support/resmed/resmedCard.h"
#include "support/sefam/sefamCard.h"
#include "support/sleepstyle/sleepStyleCard.h"
#include "support/vrem/vremFolder.h"
#include "support/yuwell/yuwellFolder.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace backedupcards {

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
    // The folder of the backup where the loader keeps the records of each card file as a history
    // of its own (listHistoryFiles), which a rebuild reads before the copy of the card file.
    QString history = QString();
};

// Its DATALOG files plain, as the device writes them, or packed (".edf.gz").
inline QString resmedNights(const QString &root, bool packed)
{
    resmedcard::Card card;
    card.datalogGzip = packed;
    for (int i = 0; i < 5; ++i) {
        auto &night = card.addNight(QDateTime(QDate(2025, 3, 1 + i), QTime(22, 30)), 50 + 5 * i);
        night.events = {{"Obstructive Apnea", 300, 12}, {"Hypopnea", 900.0 + 60 * i, 18}};
    }
    return resmedcard::write(root, card) ? root : QString();
}

inline QString resmedCard(const QString &root)
{
    return resmedNights(root, false);
}

inline QString packedResmedCard(const QString &root)
{
    return resmedNights(root, true);
}

// Two devices of two nights each: the abort comes while the second is read.
inline QString sleepStyleCard(const QString &root)
{
    sleepstylecard::Card first = sleepstylecard::nightlyCard(QDate(2024, 3, 1), 2, 60, 2);
    sleepstylecard::Card second = sleepstylecard::nightlyCard(QDate(2024, 3, 3), 2, 60, 2);
    second.serial = QStringLiteral("SS9999");
    return sleepstylecard::write(root, first) && sleepstylecard::write(root, second) ? root : QString();
}

inline QString fpiconCard(const QString &root)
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

inline QString vremCard(const QString &root)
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

inline QString apexCard(const QString &root)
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

inline QString sefamCard(const QString &root)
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

inline QString prismaCard(const QString &root)
{
    return prismacard::writeSmartCard(root, QStringLiteral("1A2B"), prismacard::nights(QDate(2024, 3, 1), 4)) ? root
                                                                                                            : QString();
}

// A layout E machine folder, one session folder a night.
inline QString yuwellCard(const QString &root)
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
inline QString bmcCard(const QString &root)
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

// A DV5 card in APAP, an hour a session.
inline bool writeDV5(const QString &root, const QList<QDateTime> &starts)
{
    intellipapcard::DV5Card card;
    card.settings = {{"Sn", "IP5001"}, {"Mn", "IntelliPAP AutoAdjust"}, {"Mo", "1"}, {"Pe", "0"}};
    for (const QDateTime &start : starts) {
        card.sessions.append({start, start.addSecs(3600)});
        for (int minute = 0; minute < 60; ++minute) {
            intellipapcard::DV5Row row;
            row.time = start.addSecs(60 * minute);
            row.pressure = 90 + minute % 7;
            row.lower = 40;
            row.upper = 120;
            card.rows.append(row);
        }
    }
    return intellipapcard::writeDV5(root, card);
}

// A DV6 card of an hour a night, whose ring files have wrapped: the oldest record lies in the
// middle of each.
inline bool writeDV6(const QString &root, const QList<QDateTime> &starts)
{
    intellipapcard::DV6Card card;
    card.wrap = 1;
    for (const QDateTime &start : starts) {
        card.u << intellipapcard::uRecord(start, start.addSecs(3600));
        card.s << intellipapcard::sRecord(start);
        for (int i = 0; i < 30; ++i)
            card.r << intellipapcard::rRecord(start.addSecs(2 * i), qint16(100 + i), 80, 82);
        for (int i = 0; i < 60; ++i)
            card.l << intellipapcard::lRecord(start.addSecs(60 * i), 30 + i % 5, 10, 450, 15, 90, 40, 120);
    }
    return intellipapcard::writeDV6(root, card);
}

inline QString dv5Card(const QString &root)
{
    return writeDV5(root, {QDateTime(QDate(2024, 3, 1), QTime(22, 0)), QDateTime(QDate(2024, 3, 2), QTime(22, 0))})
        ? root
        : QString();
}

inline QString dv6Card(const QString &root)
{
    return writeDV6(root, {QDateTime(QDate(2024, 3, 1), QTime(22, 0)), QDateTime(QDate(2024, 3, 2), QTime(22, 0))})
        ? root
        : QString();
}

inline QString ventCard(const QString &root)
{
    QList<prismacard::VentDay> days;
    for (int night = 0; night < 2; ++night) {
        const QDate date(2024, 3, 1 + night);
        prismacard::WmSignal flow("Patient Flow", 2, 25, {}, "-32768", "32767", "-327.68", "327.67", "L/min");
        for (int i = 0; i < 120 * 25; ++i)
            flow.samples.append(qint16(i % 50 - 25));
        const QByteArray recording = prismacard::wmedf(QDateTime(date, QTime(22, 0), EDFInfo::timeZone), {flow});
        days << prismacard::standardVentDay(date, night + 1, {{QStringLiteral("0001"), recording, QByteArray()}});
    }
    return prismacard::writeVentFolder(root + QStringLiteral("/WM_X/dev"), prismacard::ventDeviceXml("V123"), days)
        ? root
        : QString();
}

inline QHash<QString, CardKind> cardKinds()
{
    return {
        {QStringLiteral("ResMed"),
         {resmedCard, [] { return std::make_unique<ResmedLoader>(); }, QStringLiteral("23192876543")}},
        {QStringLiteral("SleepStyle"),
         {sleepStyleCard, [] { return std::make_unique<SleepStyleLoader>(); }, QStringLiteral("SS1234")}},
        {QStringLiteral("FPIcon"),
         {fpiconCard, [] { return std::make_unique<FPIconLoader>(); }, QStringLiteral("150722123456")}},
        {QStringLiteral("vREM"),
         {vremCard, [] { return std::make_unique<VREMLoader>(); }, QStringLiteral("123"), true}},
        {QStringLiteral("Apex"), {apexCard, [] { return std::make_unique<ApexLoader>(); }, QString(), true}},
        {QStringLiteral("Sefam"),
         {sefamCard, [] { return std::make_unique<SefamLoader>(); }, QStringLiteral("SN123456"), true}},
        {QStringLiteral("BMC"), {bmcCard, [] { return std::make_unique<BmcLoader>(); }, QStringLiteral("BMC12345678")}},
        {QStringLiteral("Yuwell"),
         {yuwellCard, [] { return std::make_unique<YuwellLoader>(); }, QStringLiteral("YH20240101000001"), true}},
        {QStringLiteral("prisma"),
         {prismaCard, [] { return std::make_unique<PrismaLoader>(); }, QStringLiteral("1A2B"), true}},
        {QStringLiteral("Intellipap DV5"),
         {dv5Card, [] { return std::make_unique<IntellipapLoader>(); }, QStringLiteral("IP5001")}},
        {QStringLiteral("Intellipap DV6"),
         {dv6Card, [] { return std::make_unique<IntellipapLoader>(); }, QStringLiteral("DV6SN0001"), false,
          QStringLiteral("HISTORY")}},
        {QStringLiteral("prisma VENT"),
         {ventCard, [] { return std::make_unique<PrismaVentLoader>(); }, QStringLiteral("V123"), true}},
    };
}

// The kinds by name, in the order the tables list them: those whose loaders keep what they stored
// before an abort.
inline QStringList kindNames()
{
    return {"ResMed", "SleepStyle", "FPIcon", "vREM", "Apex", "Sefam", "BMC", "Yuwell", "prisma", "prisma VENT"};
}

// Every kind that keeps a backup: those above, and the IntelliPAP cards, which are stored whole
// or not at all.
inline QStringList backedUpKindNames()
{
    return kindNames() + QStringList{"Intellipap DV5", "Intellipap DV6"};
}

// A test's table of the kinds: one row each, its column "kind".
inline void addKindRows(const QStringList &kinds = kindNames())
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : kinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

// Registers every loader of the kinds.
inline void registerLoaders()
{
    ResmedLoader::Register();
    SleepStyleLoader::Register();
    FPIconLoader::Register();
    VREMLoader::Register();
    ApexLoader::Register();
    SefamLoader::Register();
    PrismaLoader::Register();
    YuwellLoader::Register();
    BmcLoader::Register();
    IntellipapLoader::Register();
    PrismaVentLoader::Register();
}

// Each stored session: its id, whether it holds summaries only, and its event lists and samples.
inline QStringList storedSessions()
{
    QStringList rows = storedtables::rows(
        "SELECT s.session_id || ':' || s.summary_only || ':' || "
        "(SELECT COUNT(*) FROM event_lists e WHERE e.session_id = s.id) || ':' || "
        "(SELECT COALESCE(SUM(e.count), 0) FROM event_lists e WHERE e.session_id = s.id) FROM sessions s");
    rows.sort();
    return rows;
}

// Runs an import (or rebuild) of the fixture and presses Abort as someone watching it would, the
// first time the run lets the window answer after at least stored sessions were stored (or handed
// over, of a loader that stores at its end): the run's result, or -1000 when it ended before the
// press.
inline int abortedRun(LoaderImportFixture &fixture, const CardKind &kind, const std::function<int()> &run,
                      int stored = 1)
{
    MachineLoader &loader = fixture.loader();
    // Rows stored by the run, a rebuild's too (its stored rows were there before).
    const int lastRow = fixture.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sessions"));
    const auto press = [&]() {
        int done = fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE id > %1").arg(lastRow));
        if (kind.storesAtEnd)
            done += loader.queuedSessionCount() + (loader.context() ? loader.context()->AddedSessionCount() : 0);
        if (done >= stored && !loader.abortRequested())
            loader.abortImport();
    };
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, press);
    const QMetaObject::Connection value = QObject::connect(&loader, &MachineLoader::setProgressValue, press);
    const QMetaObject::Connection message = QObject::connect(&loader, &MachineLoader::updateMessage, press);
    watch.start();
    const int result = run();
    QObject::disconnect(value);
    QObject::disconnect(message);
    return loader.abortRequested() ? result : -1000;
}

} // namespace backedupcards
