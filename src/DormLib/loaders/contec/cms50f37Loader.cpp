#include "DormLib/loaders/contec/cms50f37Loader.h"

#include "DormLib/common/localClock.h"
#include "DormLib/loaders/contec/contecSpO2File.h"
#include "DormLib/profiles/oximetrySettings.h"
#include "DormLib/profiles/profile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

namespace {

const QString kCMS50F37LoaderName = QStringLiteral("CMS50F37");
const QString kLog = QStringLiteral("cms50f37 - ");

bool s_registered = false;

const int kAnswerWaitMs = 2000;
const int kWatchdogMs = 2000;
const int kTransferReserve = 30000;

// Packet length, type byte included, by the type's low five bits; 0: unknown.
const int kPacketLength[32] = {0, 0, 9, 9, 9, 9, 4, 8, 8, 6, 4, 4, 2, 0, 3, 8,
                               3, 9, 8, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const quint8 kStartupCommands[15] = {0xA7, 0xA2, 0xA0, 0xB0, 0xAC, 0xB3, 0xAD, 0xA3,
                                     0xAB, 0xA4, 0xA5, 0xAF, 0xA7, 0xA2, 0xA6};

QByteArray command(quint8 code)
{
    QByteArray c(9, char(0x80));
    c[0] = char(0x7D);
    c[1] = char(0x81);
    c[2] = char(code);
    return c;
}

QString spacedHex(const QByteArray &bytes)
{
    QString text;
    for (char b : bytes)
        text += QString::asprintf("%02X ", quint8(b));
    return text;
}

QString commaHex(const QByteArray &bytes)
{
    QStringList parts;
    for (char b : bytes)
        parts << QString::number(quint8(b), 16);
    return parts.join(QLatin1Char(','));
}

} // namespace

CMS50F37Loader::CMS50F37Loader()
{
    clearAbort();
    vendorId = 0x10C4;
    productId = 0xEA60;
    importTimer.setParent(this);
    resetTimer.setParent(this);
}

CMS50F37Loader::~CMS50F37Loader() = default;

void CMS50F37Loader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering CMS50F37Loader";
    registerLoader(new CMS50F37Loader());
    s_registered = true;
}

bool CMS50F37Loader::Detect(const QString &)
{
    return p_profile && p_profile->oxi && p_profile->oxi->oximeterType() == 0;
}

const QString &CMS50F37Loader::loaderName() const
{
    return kCMS50F37LoaderName;
}

MachineInfo CMS50F37Loader::defaultInfo() const
{
    return MachineInfo(MT_OXIMETER, 0, loaderName(), tr("Contec"), tr("CMS50F3.7"), QString(), QString(), tr("CMS50F"),
                       QDateTime::currentDateTime(), loaderVersion());
}

int CMS50F37Loader::Open(const QString &path)
{
    transferActive = false;
    transferDone = false;
    importStarted = false;
    readingStarted = false;
    clearAbort();
    lastChunkCount = 0;
    chunkCount = 0;
    setStatus(0);
    if (oxirec)
        resetImportData();

    if (path == QLatin1String("import")) {
        serial.clear(QSerialPort::AllDirections);
        sequence = 0;
        buffer.clear();
        setStatus(1);
        return 1;
    }
    if (path == QLatin1String("live"))
        return 0;
    if (!isContecSpO2Path(path))
        return 0;
    return readSpO2File(path) ? 1 : 0;
}

bool CMS50F37Loader::readSpO2File(const QString &path)
{
    ContecSpO2Night night;
    if (!readContecSpO2File(path, ContecMissingDate::Midnight, kLog, night))
        return false;
    cms50dPlus = night.startGuessed;
    beginSession(night.start);
    *oxirec = std::move(night.samples);
    if (const FileFingerprint part = contecRecordingPart(path, night); !part.fileName.isEmpty())
        sessionParts.insert(night.start, part);
    return true;
}

void CMS50F37Loader::waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents();
    } while (!done() && clock.elapsed() < kAnswerWaitMs);
}

void CMS50F37Loader::writeBytes(const QByteArray &bytes, const char *what, const char *failure)
{
    if (what)
        qDebug().noquote() << kLog + QLatin1String(what) + QStringLiteral(" ") + spacedHex(bytes);
    if (serial.write(bytes.constData(), bytes.size()) == -1)
        qDebug().noquote() << kLog + QLatin1String(failure);
}

void CMS50F37Loader::sendCommand(quint8 code, int param)
{
    QByteArray c = command(code);
    if (param >= 0)
        c[4] = char(quint8(param) | 0x80);
    writeBytes(c, "Write:", "Couldn't write data bytes to CMS50F");
}

int CMS50F37Loader::queryCount(quint8 code, int &member, const char *what)
{
    member = -1;
    sendCommand(code);
    waitFor([&] { return member >= 0; });
    qDebug().noquote() << kLog + QLatin1String(what) << member;
    return member;
}

QString CMS50F37Loader::queryText(quint8 code, QString &member, const char *what)
{
    if (!member.isEmpty())
        return member;
    sendCommand(code);
    waitFor([&] { return !member.isEmpty(); });
    qDebug().noquote() << kLog + QLatin1String(what) + member;
    return member;
}

QString CMS50F37Loader::modelName()
{
    if (!model.isEmpty())
        return model;
    modelPacketCount = 0;
    sendCommand(0xA8);
    waitFor([&] { return modelPacketCount > 1; });
    QThread::msleep(100);
    QCoreApplication::processEvents();
    durationDivisor = model.startsWith(QLatin1String("CMS50I")) || model.startsWith(QLatin1String("CMS50H")) ? 4 : 2;
    qDebug().noquote() << kLog + "Model is " + model;
    return model;
}

QString CMS50F37Loader::vendorName()
{
    return queryText(0xA9, vendor, "Vendor is ");
}

QString CMS50F37Loader::deviceIdent()
{
    return queryText(0xAA, deviceId, "Device Id is ");
}

QString CMS50F37Loader::userName()
{
    if (!user.isEmpty())
        return user;
    sendCommand(0xAB);
    waitFor([&] { return !user.isEmpty(); });
    qDebug().noquote() << kLog + QStringLiteral("User %1 is ").arg(userIndex) + user;
    return user;
}

QString CMS50F37Loader::usbDeviceString()
{
    const QString v = vendorName();
    const QString m = modelName();
    const QString text = QStringLiteral("%1 %2").arg(v, m);
    qDebug().noquote() << kLog + "USB Device String is " + text;
    return text;
}

int CMS50F37Loader::sessionCount()
{
    return queryCount(0xA3, reportedSessionCount, "Session count is ");
}

int CMS50F37Loader::userCount()
{
    return queryCount(0xAD, reportedUserCount, "User count is ");
}

int CMS50F37Loader::deviceInfo()
{
    return queryCount(0xB0, reportedDeviceInfo, "Device Info is ");
}

int CMS50F37Loader::sessionDuration(int session)
{
    deviceInfo();
    reportedDuration = -1;
    sendCommand(0xA4, session);
    waitFor([&] { return reportedDuration >= 0; });
    qDebug().noquote() << kLog + "Session duration is " << reportedDuration << "Divided by " << durationDivisor;
    return reportedDuration / durationDivisor;
}

qint64 CMS50F37Loader::deviceClockOf(int session)
{
    impDate = QDate();
    impTime = QTime();
    sendCommand(0xA5, session);
    waitFor([&] { return impDate.isValid() && impTime.isValid(); });
    // What the device did not send is the computer's.
    return deviceClockMs(impDate.isValid() ? impDate : QDate::currentDate(),
                         impTime.isValid() ? impTime : QTime::currentTime());
}

QDateTime CMS50F37Loader::deviceDateTime(int session)
{
    return QDateTime::fromMSecsSinceEpoch(localClockMs(deviceClockOf(session), QTimeZone::systemTimeZone()),
                                          QTimeZone::systemTimeZone());
}

QList<QDateTime> CMS50F37Loader::deviceDateTimes(const QList<int> &lengths)
{
    // The device's clock, placed in the run's zone on a clock that knows every session listed.
    DeviceClock clock;
    QList<qint64> device;
    for (int i = 0; i < lengths.size(); ++i) {
        device << deviceClockOf(i);
        if (lengths.at(i) > 0)
            clock.addRecording(device.last(), device.last() + 1000 * qint64(lengths.at(i)));
    }
    QList<QDateTime> starts;
    for (const qint64 at : std::as_const(device)) {
        starts << QDateTime::fromMSecsSinceEpoch(clock.ms(at), QTimeZone::systemTimeZone());
        qDebug().noquote() << kLog + "Oximeter DateTime is "
                                  + starts.last().toString(QStringLiteral("yyyy-MMM-dd HH:mm:ssap"));
    }
    return starts;
}

void CMS50F37Loader::setDeviceClock()
{
    const QDate date = QDate::currentDate();
    QByteArray c = command(0xB2);
    c[3] = char((date.year() / 100) | 0x80);
    c[4] = char((date.year() % 100) | 0x80);
    c[5] = char(date.month() | 0x80);
    c[6] = char(date.day() | 0x80);
    c[7] = char((date.dayOfWeek() % 7) | 0x80);
    ackCount = 0;
    writeBytes(c, nullptr, "Couldn't write date bytes to CMS50F");
    waitFor([&] { return ackCount != 0; });
    QThread::msleep(100);
    QCoreApplication::processEvents();

    const QTime time = QTime::currentTime();
    c = command(0xB1);
    c[3] = char(time.hour() | 0x80);
    c[4] = char(time.minute() | 0x80);
    c[5] = char(time.second() | 0x80);
    ackCount = 0;
    writeBytes(c, nullptr, "Couldn't write time bytes to CMS50F");
    waitFor([&] { return ackCount != 0; });
}

void CMS50F37Loader::setDeviceID(const QString &id)
{
    const QByteArray text = id.left(7).rightJustified(7, QLatin1Char(' ')).toLocal8Bit().left(7);
    QByteArray c(9, char(0x80));
    c[0] = char(0x04);
    for (int k = 0; k < 7; ++k) {
        const quint8 b = k < text.size() ? quint8(text[k]) : quint8(' ');
        c[2 + k] = char(b | 0x80);
        if (b & 0x80)
            c[1] = char(quint8(c[1]) | (1 << k));
    }
    writeBytes(c, "setDeviceID: Write:", "Couldn't write DeviceID data bytes to CMS50F");
    deviceId.clear();
    waitFor([&] { return !deviceId.isEmpty(); });
}

void CMS50F37Loader::eraseStoredSession(int first, int session)
{
    QByteArray c = command(0xAE);
    c[3] = char(quint8(first) | 0x80);
    c[4] = char(quint8(session) | 0x80);
    writeBytes(c, "Erase Session: Write:", "Couldn't write Erase session bytes to CMS50F");
    const int acks = ackCount;
    waitFor([&] { return ackCount != acks; });
}

void CMS50F37Loader::resetOximeter()
{
    qDebug().noquote() << kLog + "Resetting oximeter";
    sendCommand(0xA7);
    QThread::msleep(100);
    QCoreApplication::processEvents();
    sendCommand(0xA2);
    QThread::msleep(100);
    QCoreApplication::processEvents();
}

void CMS50F37Loader::requestSession(int session)
{
    resetOximeter();
    selSession = session;
    sendDataRequest();
}

void CMS50F37Loader::sendDataRequest()
{
    qDebug().noquote() << kLog + "Requesting session data";
    sendCommand(0xA6, selSession);
}

void CMS50F37Loader::stopTimers()
{
    if (resetTimer.isActive())
        resetTimer.stop();
    if (importTimer.isActive())
        importTimer.stop();
}

bool CMS50F37Loader::identify()
{
    model.clear();
    return !modelName().isEmpty();
}

// Opens the port just found and keeps it only when the device answers the model query: the
// search also takes any Bluetooth serial port and any adapter of the common bridge chip, and
// those must not receive the reset.
bool CMS50F37Loader::tryPort(bool found)
{
    if (!found)
        return false;
    if (!openNamedPort(115200, QSerialPort::NoParity)) {
        qDebug().noquote() << kLog + "Failed to open oximeter";
        return false;
    }
    transferActive = false;
    transferDone = false;
    if (identify())
        return true;
    qWarning().noquote() << kLog + "CMS50F37Loader::openPort: no oximeter answered on" << portName;
    closePort();
    portName.clear();
    return false;
}

bool CMS50F37Loader::openPort()
{
    bool opened = false;
    if (!portName.isEmpty()) {
        opened = tryPort(true);
    } else {
        opened = tryPort(findSerialPort(QString(), vendorId, productId))
            || tryPort(findSerialPort(QStringLiteral("rfcomm"), 0, 0));
        if (!opened && portName.isEmpty())
            qWarning().noquote() << kLog + "No oximeter found";
    }
    if (!opened)
        return false;
    resetOximeter();
    return true;
}

void CMS50F37Loader::nextCommand()
{
    qDebug().noquote() << "nextCommand sequence: " << sequence;
    ++sequence;
    if (sequence < 15)
        sendCommand(kStartupCommands[sequence]);
    else
        qDebug().noquote() << kLog + "Run out of startup tasks to do and import failed!";
}

void CMS50F37Loader::parseBytes(const QByteArray &bytes)
{
    // The wizard may have dropped the collected lists (cancel) while data still came.
    if (transferActive && !oxirec)
        transferActive = false;
    buffer.append(bytes);
    const int n = buffer.size();
    int p = 0;
    while (p < n) {
        const quint8 type = quint8(buffer[p]);
        const int length = kPacketLength[type & 0x1F];
        if (p + length > n)
            break;
        if (transferActive && (length == 0 || type != lastTransferType)) {
            qDebug().noquote() << kLog + "pB: lost sync, padding...";
            oxirec->append(OxiSample());
            const int next = buffer.indexOf(char(lastTransferType), p);
            p = next < 0 ? n : next;
            continue;
        }
        if (length == 0) {
            // Cannot be framed: dropped.
            ++p;
            continue;
        }
        if (length >= 3) {
            const quint8 high = quint8(buffer[p + 1]);
            for (int k = 0; k + 2 < length; ++k)
                buffer[p + 2 + k] = char((quint8(buffer[p + 2 + k]) & 0x7F) | (((high >> k) & 1) << 7));
        }
        if (transferActive)
            appendData(p);
        else
            interpretAnswer(p, length);
        if (transferActive) {
            ++packetCount;
        } else {
            packetCount = 0;
            qDebug().noquote() << kLog + "pB: Read:" << length << n << commaHex(buffer.mid(p, length));
        }
        p += length;
    }
    if (transferActive) {
        emit updateProgress(int(oxirec->size()), reportedDuration);
        ++chunkCount;
    } else {
        chunkCount = 0;
    }
    buffer.remove(0, p);
}

void CMS50F37Loader::interpretAnswer(int p, int length)
{
    const auto byte = [&](int i) { return quint8(buffer[p + i]); };
    const quint8 type = byte(0);
    switch (type) {
    case 0x02: {
        const QString part = QString::fromUtf8(buffer.mid(p + 3, 6));
        if (byte(2) == 0) {
            model = part;
        } else {
            model += part.trimmed();
            qDebug().noquote() << kLog + "pB: Model:" << model;
        }
        ++modelPacketCount;
        break;
    }
    case 0x03:
        vendor = QString::fromUtf8(buffer.mid(p + 2, 7));
        qDebug().noquote() << kLog + "pB: Vendor:" << vendor;
        break;
    case 0x04:
        deviceId = QString::fromUtf8(buffer.mid(p + 2, 7));
        qDebug().noquote() << kLog + "pB: Device ID:" << deviceId;
        break;
    case 0x05:
        userIndex = byte(2);
        user = QString::fromUtf8(buffer.mid(p + 3, 6).trimmed());
        qDebug().noquote() << kLog + "pB: 0x05:" << user;
        break;
    case 0x07: {
        const int year =
            QStringLiteral("%1%2").arg(byte(4), 2, 10, QLatin1Char('0')).arg(byte(5), 2, 10, QLatin1Char('0')).toInt();
        if (year != 0) {
            impDate = QDate(year, byte(6), byte(7));
        } else {
            impDate = QDate::currentDate();
            cms50dPlus = true;
        }
        qDebug().noquote() << kLog + "cms50D+ detected: " + (cms50dPlus ? "yes" : "no");
        qDebug().noquote() << kLog + "pB: ymd " << year << byte(6) << byte(7) << " impDate: " << impDate;
        break;
    }
    case 0x08:
        reportedDuration = int(quint32(byte(4)) | quint32(byte(5)) << 8 | quint32(byte(6)) << 16
                               | quint32(byte(7)) << 24);
        break;
    case 0x0A:
        userIndex = byte(2);
        reportedSessionCount = byte(3);
        break;
    case 0x0B:
        ++ackCount;
        break;
    case 0x10:
        reportedUserCount = byte(2);
        break;
    case 0x11:
        reportedDeviceInfo = byte(3);
        break;
    case 0x12: {
        const QString text = QString::asprintf("%02i:%02i:%02i", byte(4), byte(5), byte(6));
        impTime = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        qDebug().noquote() << kLog + "pB: tmpStr:" << text << " impTime: " << impTime;
        break;
    }
    case 0x09:
    case 0x0F:
        startTransfer(type);
        appendData(p);
        break;
    case 0x06:
    case 0x0C:
    case 0x0E:
    case 0x13:
    case 0x14:
        break;
    default:
        qDebug().noquote() << kLog + "pB: unknown cms50F result?" << QString::number(type, 16);
        break;
    }
    Q_UNUSED(length)
}

void CMS50F37Loader::startTransfer(quint8 type)
{
    qDebug().noquote() << kLog + "pB: Starting import";
    transferActive = true;
    transferDone = false;
    importStarted = true;
    hasPerfusion = type == 0x09;
    beginSession(startTime);
    oxirec->reserve(kTransferReserve);
    lastChunkCount = 1;
    QTimer::singleShot(kWatchdogMs, Qt::CoarseTimer, this, &CMS50F37Loader::resetImportTimeout);
    lastTransferType = type;
}

void CMS50F37Loader::appendData(int p)
{
    const auto byte = [&](int i) { return quint8(buffer[p + i]); };
    if (lastTransferType == 0x09) {
        OxiSample s;
        if (byte(2) != 0 && byte(3) != 0) {
            s.spo2 = byte(2);
            s.pulse = byte(3);
            s.perfusion = qint16(quint16(byte(4)) | quint16(byte(5)) << 8);
        }
        oxirec->append(s);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        OxiSample s;
        if (byte(3 + 2 * i) != 0xFF) {
            s.spo2 = byte(2 + 2 * i);
            s.pulse = byte(3 + 2 * i);
        }
        oxirec->append(s);
    }
}

void CMS50F37Loader::resetImportTimeout()
{
    if (transferDone)
        return;
    if (chunkCount == lastChunkCount) {
        qDebug().noquote() << kLog + "Oximeter device stopped transmitting.. Transfer complete";
        qDebug().noquote() << kLog + "Import packet count: " << packetCount;
        if (transferActive) {
            qDebug().noquote() << kLog + "Switching CMS50F37 back to live mode and finalizing import";
            stopTimers();
            portOpen = false;
            importStarted = false;
            transferActive = false;
            transferDone = true;
            emit importComplete(this);
            setStatus(0);
            shutdownPorts();
            return;
        }
        qDebug().noquote() << kLog + "Should CMS50F37 resetImportTimeout reach here?";
    } else {
        qDebug().noquote() << kLog + "Still receiving data in resetImportTimeout()" << chunkCount << lastChunkCount;
        if (resetTimer.isActive())
            resetTimer.stop();
        if (!transferDone)
            QTimer::singleShot(kWatchdogMs, Qt::CoarseTimer, this, &CMS50F37Loader::resetImportTimeout);
    }
    lastChunkCount = chunkCount;
}
