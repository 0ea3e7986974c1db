#include "DormLib/loaders/prisma/prismaImport.h"

#include "DormLib/import/importContext.h"
#include "DormLib/import/importedFiles.h"
#include "DormLib/loaders/prisma/prismaChannels.h"
#include "DormLib/loaders/prisma/prismaLoader.h"
#include "DormLib/loaders/prisma/prismaVentArchive.h"
#include "DormLib/model/session.h"
#include "DormLib/schema/eventList.h"
#include "DormLib/schema/schema.h"

#include <QDebug>
#include <QDomDocument>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <climits>

namespace {

const QString kLog = QStringLiteral("PrismaImport::run");

// An attribute as a 32-bit integer; 0 when absent or no such number.
qint32 intAttribute(const QDomElement &element, const QString &name)
{
    bool ok = false;
    const qint32 value = element.attribute(name).toInt(&ok);
    return ok ? value : 0;
}

// Event lists store 16-bit values.
qint16 clamp16(qint64 value)
{
    return qint16(std::clamp<qint64>(value, -32768, 32767));
}

} // namespace

PrismaEventFile parsePrismaEventFile(const QByteArray &bytes, QString *error)
{
    PrismaEventFile file;
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(bytes, &message, &line, &column)) {
        if (error)
            *error = QStringLiteral("%1 at line %2, column %3").arg(message).arg(line).arg(column);
        return file;
    }
    const QDomNodeList deviceEvents = doc.elementsByTagName(QStringLiteral("DeviceEvent"));
    for (int i = 0; i < deviceEvents.size(); ++i) {
        const QDomElement e = deviceEvents.at(i).toElement();
        const qint32 kind = intAttribute(e, QStringLiteral("DeviceEventID"));
        const qint32 parameter = intAttribute(e, QStringLiteral("ParameterID"));
        const qint32 value = intAttribute(e, QStringLiteral("NewValue"));
        if (kind == 0) {
            file.settings.insert(parameter, value);
        } else if (kind == 1) {
            // Tenths of a second to milliseconds, kept in 32 bits as the lists hold them.
            const qint64 time = qint64(intAttribute(e, QStringLiteral("Time"))) * 100;
            file.parameterChanges[parameter].append(PrismaParameterChange{qint32(std::clamp<qint64>(time, INT_MIN, INT_MAX)), value});
        }
    }
    for (auto &changes : file.parameterChanges) {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const PrismaParameterChange &a, const PrismaParameterChange &b) { return a.time < b.time; });
    }
    const QDomNodeList respEvents = doc.elementsByTagName(QStringLiteral("RespEvent"));
    for (int i = 0; i < respEvents.size(); ++i) {
        const QDomElement e = respEvents.at(i).toElement();
        const qint64 end = qint64(intAttribute(e, QStringLiteral("EndTime"))) * 100;
        PrismaRespEvent event;
        event.endTime = qint32(std::clamp<qint64>(end, INT_MIN, INT_MAX));
        event.duration = intAttribute(e, QStringLiteral("Duration")) / 10;
        event.pressure = intAttribute(e, QStringLiteral("Pressure"));
        event.strength = intAttribute(e, QStringLiteral("Strength"));
        file.respEvents[intAttribute(e, QStringLiteral("RespEventID"))].append(event);
    }
    qDebug() << "SIZE" << file.respEvents.size();
    return file;
}

PrismaImport::PrismaImport(PrismaLoader *loader, SessionID id, const PrismaSessionFile &events,
                           const PrismaSessionFile &signal, bool replaces, const FileFingerprint &archivePart, int rank)
    : m_loader(loader)
    , m_id(id)
    , m_eventFile(events)
    , m_signalFile(signal)
    , m_replaces(replaces)
    , m_archivePart(archivePart)
    , m_rank(rank)
{
}

PrismaImport::~PrismaImport()
{
    delete m_session;
}

void PrismaImport::run()
{
    qDebug() << "PRISMA IMPORT" << m_id;
    if (!m_loader->context())
        return;
    Session *session = nullptr;
    {
        QMutexLocker lock(m_signalFile.isEntry() || m_eventFile.isEntry() ? &m_loader->therapyLock() : nullptr);
        session = build();
    }
    if (!session)
        return;
    m_session = nullptr;
    // A file or part not read whole is kept without a size: it differs from any, and is read again.
    QList<FileFingerprint> sources;
    if (m_archivePart.fileName.isEmpty()) {
        sources = m_sources.values();
    } else {
        sources = {m_archivePart};
        if (m_damaged)
            sources.first().size = -1;
    }
    sources.append(m_recording);
    session->UpdateSummaries();
    if (m_rank >= 0)
        m_loader->offerRecording(m_rank, session, sources, readFrom(), m_replaces);
    else
        m_loader->handOver(session, sources, m_replaces);
}

QStringList PrismaImport::readFrom() const
{
    return m_eventFile.path.isEmpty() ? QStringList{m_signalFile.name()}
                                      : QStringList{m_signalFile.name(), m_eventFile.name()};
}

void PrismaImport::noteDamage(const PrismaSessionFile &file, const QString &what, const QString &reason)
{
    m_damaged = true;
    if (!file.isEntry())
        m_sources.insert(file.path, ImportedFiles::notReadWhole(QFileInfo(file.path)));
    noteUnreadFile(m_loader->context(), kLog, file.path, what,
                   file.isEntry() ? QStringLiteral("its entry %1: %2").arg(file.entry, reason) : reason);
}

bool PrismaImport::load(const PrismaSessionFile &file, QByteArray &bytes)
{
    // An entry the loader could not extract was named by it.
    if (file.isEntry()) {
        bytes = m_loader->therapyEntry(file.entry);
        m_damaged = m_damaged || bytes.isEmpty();
        return !bytes.isEmpty();
    }
    const QFileInfo info(file.path);
    QString why;
    bytes = readWholeFile(info, why);
    if (!why.isEmpty()) {
        noteDamage(file, QStringLiteral("could not be read"), why);
        return false;
    }
    m_sources.insert(file.path, ImportedFiles::ofRead(info, bytes));
    return true;
}

Session *PrismaImport::build()
{
    ImportContext *context = m_loader->context();
    if (m_signalFile.path.isEmpty()) {
        qWarning().noquote() << kLog + QLatin1Char(':') << "session" << m_id << "has no signal file; its event file"
                             << m_eventFile.name() << "is not imported";
        return nullptr;
    }
    QByteArray signal;
    if (!load(m_signalFile, signal))
        return nullptr;
    const QString unreadable = QStringLiteral("could not be read");
    if (QString why; !m_edf.read(signal, why)) {
        noteDamage(m_signalFile, unreadable, why);
        return nullptr;
    }
    // Named without its length: a file cut and then read whole is the same recording.
    m_recording = WMEDFInfo::recordingPart(
        signal, m_signalFile.isEntry() ? m_signalFile.entry : QFileInfo(m_signalFile.path).fileName());
    signal.clear();
    // What could be read of a damaged recording is kept; the file is named.
    if (const QString damage = m_edf.damage(); !damage.isEmpty())
        noteDamage(m_signalFile, QStringLiteral("could not be read whole"), damage);

    QByteArray events;
    if (!m_eventFile.path.isEmpty() && load(m_eventFile, events)) {
        QString error;
        m_file = parsePrismaEventFile(events, &error);
        if (!error.isEmpty())
            noteDamage(m_eventFile, unreadable,
                       QStringLiteral("it is no event document (%1); the session is imported without its settings "
                                      "and events")
                           .arg(error));
    }
    events.clear();

    m_start = m_edf.edfHdr.startDate.toSecsSinceEpoch() * 1000;
    m_end = m_start + m_edf.durationMs();
    // A recording without a single full record is no session.
    if (m_end <= m_start) {
        qDebug() << "PrismaImport::run: session" << m_id << "has no recorded time; skipped";
        return nullptr;
    }
    // A session the machine holds is read only to replace it; one before the cut-off is passed over.
    const bool unnoted = m_loader->readsUnnoted(m_id);
    if (!m_replaces && !unnoted && context->HasSession(m_id))
        return nullptr;
    if (m_start < m_loader->ignoreBefore()) {
        m_loader->notePassedOver();
        return nullptr;
    }
    // Files changed to hold another recording under the number do not replace what it holds.
    if ((m_replaces || unnoted)
        && m_loader->refusesOtherRecording(m_id, m_recording, m_start, m_end - m_start, readFrom()))
        return nullptr;

    m_session = context->NewSession(m_id);
    if (!m_session)
        return nullptr;
    m_session->set_first(m_start);
    m_session->set_last(m_end);
    for (ChannelID code : {ch::Pressure, ch::IPAP, ch::EPAP}) {
        m_session->setPhysMin(code, 4);
        m_session->setPhysMax(code, 20);
    }

    int humidifier = -1;
    if (m_file.settings.contains(271)) {
        humidifier = m_file.settings.value(271);
    } else {
        const auto changes = m_file.parameterChanges.value(271);
        if (!changes.isEmpty() && changes.first().time == 0)
            humidifier = changes.first().value;
    }
    writeSettings(humidifier);

    importSignal(ch::MaskPressure, QStringLiteral("Pressure"));
    importSignal(ch::FlowRate, QStringLiteral("RespFlow"));
    importSignal(ch::Leak, QStringLiteral("LeakFlowBreath"));
    importSignal(prismach::ObstructLevel, QStringLiteral("ObstructLevel"));
    importSignal(ch::EPAP, QStringLiteral("EPAP"));
    importSignal(ch::IPAP, QStringLiteral("IPAP"));
    importSignal(prismach::rMVFluctuation, QStringLiteral("rMVFluctuation"));
    importSignal(prismach::rRMV, QStringLiteral("rRMV"));
    importSignal(prismach::PressureMeasured, QStringLiteral("PressureMeasured"));
    importSignal(prismach::FlowFull, QStringLiteral("FlowFull"));
    importSignal(ch::EPAP, QStringLiteral("EPAPsoll"));
    importSignal(ch::IPAP, QStringLiteral("IPAPsoll"));
    importSignal(ch::EEPAP, QStringLiteral("EEPAPsoll"));

    importEvents(ch::Obstructive, {101});
    importEvents(ch::ClearAirway, {102});
    importEvents(ch::Apnea, {103, 105, 106});
    importEvents(ch::ObstructiveHypopnea, {111});
    importEvents(ch::CentralHypopnea, {112});
    importEvents(ch::RERA, {121});
    importEvents(ch::VSnore, {131});
    importEvents(ch::CSR, {181});
    importEvents(ch::FlowLimit, {151});
    importEvents(prismach::Artifact, {141});
    importEvents(prismach::CriticalLeak, {161});
    importEvents(prismach::eSO, {1});
    importEvents(prismach::eMO, {2});
    importEvents(prismach::eFL, {3});
    importEvents(prismach::eS, {4});
    importEvents(prismach::DS, {261});
    importEvents(prismach::TB, {221});

    importHumidifierEmpty(humidifier);

    m_session->setChanged(true);
    m_session->setEventsLoaded(true);
    return m_session;
}

void PrismaImport::writeSettings(int humidifier)
{
    const auto &settings = m_file.settings;
    const auto has = [&](int n) { return settings.contains(n); };
    const auto P = [&](int n) { return settings.value(n, 0); };
    const auto pressure = [&](int n) { return QVariant(P(n) / 100.0); };
    auto &out = m_session->settings();
    const auto set = [&](ChannelID code, const QVariant &value) { out[code] = value; };

    if (has(6)) {
        const int p6 = P(6);
        if (p6 == 1 || p6 == 2)
            set(ch::PAPMode, p6);
        if (p6 == 1)
            set(prismach::PrismaMode, 1);
        else if (p6 == 2 && (P(15) == 1 || P(15) == 2))
            set(prismach::PrismaMode, P(15) + 1);
        set(ch::PressureMin, pressure(9));
        set(ch::PressureMax, pressure(10));
        set(prismach::SoftPAP, P(13));
        set(prismach::PSoft, pressure(12));
        set(prismach::PSoftMin, pressure(11));
        set(prismach::AutoStart, P(17));
        set(prismach::SoftstartTime, P(19));
        set(prismach::SoftstartTimeMax, P(18));
        if (has(21))
            set(prismach::TubeType, P(21) / 10.0);
        set(prismach::PMaxOA, P(38) / 100);
        if (has(16))
            set(prismach::HumidLevel, P(16));
    }
    if (!has(1003))
        return;

    // The second family keeps its tube type in parameter 1091.
    const auto tubeType = [&] {
        if (has(1091))
            set(prismach::TubeType, P(1091) / 10.0);
    };
    const auto bilevelMode = [&] { return P(1154) == 1 ? 9 : (P(1219) == 1 ? 5 : 4); };
    const auto comfort = [&] {
        set(prismach::SoftstartTime, P(1127));
        set(prismach::SoftstartPressure, pressure(1125));
        set(prismach::AutoStart, P(1084));
    };

    if (has(1083))
        set(prismach::HumidLevel, humidifier != 0 ? P(1083) : 0);
    const int mode = P(1003);
    // The bilevel modes; the automatic ones and mode 3 take EPAPLo and EPAP from different parameters.
    const auto bilevel = [&](int epapLo, int epap) {
        set(ch::PAPMode, bilevelMode());
        set(prismach::BiSoft, P(1154));
        set(ch::EPAPLo, pressure(epapLo));
        set(prismach::EEPAPLo, pressure(1138));
        set(prismach::EEPAPHi, pressure(1139));
        set(ch::EPAP, pressure(epap));
        set(ch::IPAP, pressure(1200));
        set(ch::IPAPHi, pressure(1199));
        set(ch::PS, pressure(1140));
        set(ch::PSMin, pressure(1140));
        set(ch::PSMax, pressure(1141));
        comfort();
        tubeType();
    };
    if (mode == 9 || mode == 10)
        bilevel(1201, 1139);
    switch (mode) {
    case 0:
        set(ch::PAPMode, 1);
        set(prismach::PrismaMode, 1);
        set(ch::Pressure, pressure(1201));
        set(prismach::SoftPAP, P(1123));
        comfort();
        tubeType();
        break;
    case 1:
        set(ch::PAPMode, 2);
        if (P(1209) == 1 || P(1209) == 2)
            set(prismach::PrismaMode, P(1209) + 1);
        set(ch::PressureMin, pressure(1201));
        set(ch::PressureMax, pressure(1199));
        set(prismach::SoftPAP, P(1123));
        comfort();
        tubeType();
        break;
    case 2:
        set(ch::PAPMode, 6);
        set(prismach::PrismaMode, 6);
        set(prismach::EEPAPLo, pressure(1138));
        set(prismach::EEPAPHi, pressure(1139));
        set(ch::EPAP, pressure(1201));
        set(ch::IPAP, pressure(1200));
        set(ch::IPAPHi, pressure(1199));
        set(ch::PSMin, pressure(1140));
        set(ch::PSMax, pressure(1141));
        comfort();
        tubeType();
        set(prismach::Warning, 2);
        break;
    case 3:
        bilevel(1138, 1201);
        set(prismach::PrismaMode, 4);
        break;
    case 8:
        set(prismach::PrismaMode, 4);
        break;
    case 9:
        set(prismach::PrismaMode, 5);
        break;
    default:
        set(prismach::Warning, 1);
        break;
    }
}

void PrismaImport::importSignal(ChannelID channel, const QString &label)
{
    EDFSignalInfo *sig = m_edf.FindSignal(label, 0);
    if (!sig)
        return;
    const qint64 records = m_edf.DataRecordCount();
    const qint64 n = records * sig->sampleCount;
    // Nothing to place, or more than one list can hold.
    if (n < 1 || n > sig->dataArray.size() || n > INT_MAX)
        return;
    const qint64 total = m_edf.durationMs();
    if (total <= 0)
        return;
    EventList *list = m_session->AddEventList(channel, EventListType::Waveform, false, sig->gain, sig->offset, 0, 0,
                                              float(double(total) / double(n)));
    list->setDimension(sig->physicalDimension);
    list->AddWaveform(m_start, sig->dataArray.constData(), int(n), total);
    m_session->setPhysMin(channel, sig->physicalMinimum);
    m_session->setPhysMax(channel, sig->physicalMaximum);
}

void PrismaImport::importEvents(ChannelID channel, const QList<int> &ids)
{
    EventList *list = nullptr;
    for (int id : ids) {
        const auto events = m_file.respEvents.value(id);
        for (const PrismaRespEvent &event : events) {
            if (!list)
                list = m_session->AddEventList(channel, EventListType::Event, true, 1.0F, 0.0F, 0, 0, 0);
            list->AddEvent(m_start + event.endTime, clamp16(event.duration), clamp16(event.strength));
        }
    }
    if (channel != ch::ObstructiveHypopnea && channel != ch::CentralHypopnea)
        m_session->AddEventList(channel, EventListType::Event, false, 1.0F, 0.0F, 0, 0, 0);
}

void PrismaImport::importHumidifierEmpty(int humidifier)
{
    const qint64 duration = m_end - m_start;
    const auto changes = m_file.parameterChanges.value(271);
    EventList *list = nullptr;
    bool open = humidifier == 1;
    qint64 openStart = 0;
    const auto close = [&](qint64 t) {
        open = false;
        if (t - openStart < 1000)
            return;
        if (!list)
            list = m_session->AddEventList(prismach::HumidEmpty, EventListType::Event, false, 1.0F, 0.0F, 0, 0, 0);
        while (t - openStart >= 1000) {
            const qint64 seconds = qMin<qint64>((t - openStart) / 1000, 30000);
            openStart += seconds * 1000;
            list->AddEvent(m_start + openStart, qint16(seconds));
        }
    };
    for (const PrismaParameterChange &change : changes) {
        const qint64 t = qMin<qint64>(change.time, duration);
        if (change.value == 1) {
            if (!open) {
                open = true;
                openStart = t;
            }
        } else if (open) {
            close(t);
        }
    }
    if (open)
        close(duration);
    if (!list && (humidifier >= 0 || !changes.isEmpty()))
        m_session->AddEventList(prismach::HumidEmpty, EventListType::Event, false, 1.0F, 0.0F, 0, 0, 0);
}
