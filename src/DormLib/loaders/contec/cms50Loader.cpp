#include "DormLib/loaders/contec/cms50Loader.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/loaders/contec/contecSpO2File.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimer>

namespace {

const QString kCMS50LoaderName = QStringLiteral("CMS50");

bool s_registered = false;

const int kWaitStepMs = 500;
const int kWatchMs = 2000;
const int kUploadWaitMs = 30000;
const int kTransferReserve = 30000;
// Header trios are looked for no further than this after the first 0xF2.
const int kHeaderSearch = 29;

QString hexList(const QByteArray &bytes)
{
    QStringList parts;
    for (char b : bytes)
        parts << QString::number(quint8(b), 16);
    return parts.join(QLatin1Char(','));
}

} // namespace

CMS50Loader::CMS50Loader()
{
    vendorId = 0x10C4;
    productId = 0xEA60;
    clearAbort();
    importTimer.setParent(this);
    resetTimer.setParent(this);
}

CMS50Loader::~CMS50Loader() = default;

void CMS50Loader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering CMS50Loader";
    registerLoader(new CMS50Loader());
    s_registered = true;
}

bool CMS50Loader::Detect(const QString &)
{
    return p_profile && p_profile->oxi && p_profile->oxi->oximeterType() == 1;
}

const QString &CMS50Loader::loaderName() const
{
    return kCMS50LoaderName;
}

MachineInfo CMS50Loader::defaultInfo() const
{
    return MachineInfo(MT_OXIMETER, 0, loaderName(), tr("Contec"), tr("CMS50"), QString(), QString(), tr("CMS50"),
                       QDateTime::currentDateTime(), loaderVersion());
}

void CMS50Loader::write(const QByteArray &bytes, const char *failure)
{
    if (serial.write(bytes.constData(), bytes.size()) == -1)
        qDebug() << failure;
    QCoreApplication::processEvents();
}

void CMS50Loader::resetOximeter()
{
    write(QByteArray(3, char(0xF6)), "Couldn't write data reset bytes to CMS50");
}

void CMS50Loader::sendDataRequest()
{
    write(QByteArray(2, char(0xF5)), "Couldn't write data request bytes to CMS50");
}

void CMS50Loader::stopTimers()
{
    importTimer.stop();
    resetTimer.stop();
}

void CMS50Loader::resetAndClear()
{
    for (int i = 0; i < 5; ++i) {
        resetOximeter();
        serial.flush();
        QCoreApplication::processEvents();
    }
    serial.clear(QSerialPort::AllDirections);
}

int CMS50Loader::Open(const QString &path)
{
    started_import = false;
    finished_import = false;
    gotRecords = false;
    lastChunkCount = 0;
    chunkCount = 0;
    elapsedMs = 0;
    importStarted = false;
    readingStarted = false;
    clearAbort();
    setStatus(0);
    waitClock.start();
    if (oxirec)
        resetImportData();

    if (path == QLatin1String("import")) {
        resetAndClear();
        setStatus(1);
        importTimer.stop();
        startImportTimeout();
        return 1;
    }
    if (path == QLatin1String("live")) {
        resetAndClear();
        beginSession(QDateTime::currentDateTime());
        setStatus(2);
        return 1;
    }
    if (!isContecSpO2Path(path))
        return 0;
    return readSpO2File(path) ? 1 : 0;
}

bool CMS50Loader::readSpO2File(const QString &path)
{
    ContecSpO2Night night;
    if (!readContecSpO2File(path, ContecMissingDate::KeepFileTime, QString(), night))
        return false;
    cms50dPlus = night.startGuessed;
    beginSession(night.start);
    *oxirec = std::move(night.samples);
    if (const FileFingerprint part = contecRecordingPart(path, night); !part.fileName.isEmpty())
        sessionParts.insert(night.start, part);
    return true;
}

void CMS50Loader::parseBytes(const QByteArray &bytes)
{
    int p = 0;
    while (p < bytes.size() && !(quint8(bytes[p]) & 0x80))
        ++p;
    if (p > 0 && !buffer.isEmpty())
        buffer.append(bytes.left(p));
    buffer.append(bytes.mid(p));
    const int length = buffer.size();
    int consumed = p;
    if (status() == 1)
        consumed = doImportMode();
    else if (status() == 2)
        consumed = doLiveMode();
    if (consumed >= length)
        buffer.clear();
    else if (consumed > 0)
        buffer.remove(0, consumed);
    if (!buffer.isEmpty() && !(quint8(buffer[0]) & 0x80))
        buffer.clear();
}

int CMS50Loader::readHeader(int start)
{
    const int n = buffer.size();
    QList<int> hits;
    int i = start;
    while (hits.size() < 3) {
        if (i > start + kHeaderSearch)
            break;
        if (i >= n) {
            qDebug() << "Not enough bytes to read CMS50 headers";
            break;
        }
        if (quint8(buffer[i]) == 0xF2) {
            hits.append(i);
            i += 3;
        } else {
            ++i;
        }
    }
    if (hits.size() < 3)
        qDebug() << "Did not get all header Trio's";

    int trio = -1;
    if (hits.size() >= 2 && hits[1] - hits[0] == 3)
        trio = hits[0];
    else if (hits.size() >= 3 && hits[2] - hits[1] == 3)
        trio = hits[1];
    else if (!hits.isEmpty() && hits.last() + 3 < n && quint8(buffer[hits.last() + 3]) >= 0xF0)
        trio = hits.last();
    // A trio whose time bytes have not arrived reads as no trio.
    const auto at = [&](int pos) { return pos < n ? quint8(buffer[pos]) & 0x7F : 0; };
    const int hour = trio >= 0 ? at(trio + 1) : 0;
    const int minute = trio >= 0 ? at(trio + 2) : 0;
    cms50dPlus = hour == 0 && minute == 0;

    MachineInfo info = defaultInfo();
    info.model = cms50dPlus ? tr("CMS50D+") : tr("CMS50E/F");
    if (p_profile)
        p_profile->CreateMachine(info);
    qDebug() << QStringLiteral("Receiving Oximeter transmission %1:%2").arg(hour).arg(minute);

    started_import = true;
    importStarted = true;
    finished_import = false;
    gotRecords = false;
    elapsedMs = 0;
    stopTimers();
    qDebug() << "Getting ready for import";

    // The device gives the hour and minute it began on its own clock: the last such time before now.
    const QTime begun(hour, minute);
    const QDate date = begun > QTime::currentTime() ? QDate::currentDate().addDays(-1) : QDate::currentDate();
    // One recording a transfer, its length not known yet: its start alone places it.
    beginSession(startAlone(deviceClockMs(date, begun), 0));
    oxirec->reserve(kTransferReserve);
    qDebug() << "Session start (according to CMS50)" << startTime << hour << minute;

    lastChunkCount = 1;
    QTimer::singleShot(kWatchMs, this, &CMS50Loader::resetImportTimeout);

    const int after = hits.isEmpty() ? n : hits.last() + 3;
    qDebug().noquote() << "CMS50 Record Header bytes:" << hexList(buffer.mid(start, after - start));
    qDebug().noquote() << "bytes directly following header trio's:" << hexList(buffer.mid(after, 12));
    return after;
}

int CMS50Loader::doImportMode()
{
    // The wizard may have dropped the collected lists (cancel) while data still came.
    if (started_import && !oxirec)
        started_import = false;
    const int n = buffer.size();
    int i = 0;
    while (i < n) {
        const quint8 c = quint8(buffer[i]);
        if (!started_import) {
            if (c != 0xF2) {
                ++i;
                continue;
            }
            i = readHeader(i);
            continue;
        }
        if (c >= 0xF0) {
            gotRecords = true;
            if (i + 3 > n)
                return i;
            OxiSample s;
            s.pulse = quint8(((c & 1) << 7) | (quint8(buffer[i + 1]) & 0x7F));
            s.spo2 = quint8(buffer[i + 2]);
            oxirec->append(s);
            emit updateProgress(0, 0);
            i += 3;
            continue;
        }
        if (!gotRecords) {
            ++i;
            continue;
        }
        int next = i + 1;
        while (next < n && quint8(buffer[next]) < 0xF0)
            ++next;
        if (next < n) {
            i = next;
            continue;
        }
        finished_import = true;
        stopTimers();
        importStarted = false;
        setStatus(0);
        emit importComplete(this);
        QTimer::singleShot(kWatchMs, this, &CMS50Loader::shutdownPorts);
        return n;
    }
    if (started_import)
        ++chunkCount;
    else
        chunkCount = 0;
    return i;
}

int CMS50Loader::doLiveMode()
{
    if (!oxirec) {
        qWarning() << "CMS50Loader::doLiveMode() called when null oxirec object";
        return 0;
    }
    const int n = buffer.size();
    QByteArray plethy;
    if (n <= 5) {
        emit updatePlethy(plethy);
        return 0;
    }
    int i = 0;
    while (i < n - 5) {
        if (quint8(buffer[i]) & 0x80) {
            OxiSample s;
            s.pulse = quint8(((quint8(buffer[i + 2]) & 0x40) << 1) | (quint8(buffer[i + 3]) & 0x7F));
            s.spo2 = quint8(buffer[i + 4]) & 0x7F;
            oxirec->append(s);
            plethy.append(char(quint8(buffer[i + 1]) & 0x7F));
            i += 5;
        } else {
            ++i;
        }
    }
    emit updatePlethy(plethy);
    return i;
}

void CMS50Loader::startImportTimeout()
{
    if (!portOpen || started_import)
        return;
    if (finished_import) {
        qWarning() << "CMS50Loader::startImportTimeout() called when finished_import != false";
        return;
    }
    if (abortRequested()) {
        portOpen = false;
        closePort();
        return;
    }
    if (chunkCount != 0)
        return;
    elapsedMs = int(waitClock.elapsed());
    if (elapsedMs > kUploadWaitMs) {
        closePort();
        abortImport();
        messageBoxWarning(
            nullptr, txtTitleError,
            QStringLiteral("<h2>") + tr("Could not get data transmission from oximeter.") + QStringLiteral("<br/><br/>")
                + tr("Please ensure you select 'upload' from the oximeter device menu.") + QStringLiteral("</h2>"),
            QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    sendDataRequest();
    emit updateProgress(elapsedMs, kUploadWaitMs);
    QTimer::singleShot(kWaitStepMs, this, &CMS50Loader::startImportTimeout);
}

void CMS50Loader::resetImportTimeout()
{
    if (finished_import)
        return;
    if (chunkCount != lastChunkCount) {
        qDebug() << "Still receiving data in resetImportTimeout()" << chunkCount << lastChunkCount;
        if (resetTimer.isActive())
            resetTimer.stop();
        if (!finished_import)
            QTimer::singleShot(kWatchMs, this, &CMS50Loader::resetImportTimeout);
        lastChunkCount = chunkCount;
        return;
    }
    qDebug() << "Oximeter device stopped transmitting.. Transfer complete";
    if (started_import && gotRecords) {
        qDebug() << "Switching CMS50 back to live mode and finalizing import";
        resetTimer.stop();
        resetOximeter();
        serial.flush();
        QThread::msleep(200);
        resetOximeter();
        serial.flush();
        serial.clear(QSerialPort::AllDirections);
        return;
    }
    qDebug() << "Should CMS50 resetImportTimeout reach here?";
    lastChunkCount = chunkCount;
}
