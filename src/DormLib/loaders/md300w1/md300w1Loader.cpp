#include "DormLib/loaders/md300w1/md300w1Loader.h"

#include "DormLib/common/displayStrings.h"
#include "DormLib/common/localClock.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/import/importedFiles.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

const QString kMD300W1LoaderName = QStringLiteral("MD300W1");

bool s_registered = false;

const int kHeaderSize = 3;
const int kRecordSize = 11;
// A gap this long (seconds) starts a new session; shorter ones are filled with empty samples.
const qint64 kNewSessionGap = 360;

void tellFileProblem(const QString &text, const QString &path)
{
    messageBoxWarning(nullptr, txtTitleError,
                      QStringLiteral("<h2>") + text + QStringLiteral("<br/><br/>") + terminalSafe(path).toHtmlEscaped()
                          + QStringLiteral("</h2>"),
                      QMessageBox::Ok, QMessageBox::Ok);
}

} // namespace

MD300W1Loader::MD300W1Loader() = default;

MD300W1Loader::~MD300W1Loader() = default;

void MD300W1Loader::Register()
{
    if (s_registered)
        return;
    qDebug() << "Registering MD300W1Loader";
    registerLoader(new MD300W1Loader());
    s_registered = true;
}

bool MD300W1Loader::Detect(const QString &)
{
    return false;
}

const QString &MD300W1Loader::loaderName() const
{
    return kMD300W1LoaderName;
}

MachineInfo MD300W1Loader::defaultInfo() const
{
    return MachineInfo(MT_OXIMETER, 0, loaderName(), tr("ChoiceMMed"), tr("MD300W1 Oximeter"), QString(), QString(),
                       tr("MD300"), QDateTime::currentDateTime(), loaderVersion());
}

void MD300W1Loader::stopTimers()
{
    importTimer.stop();
    resetTimer.stop();
}

int MD300W1Loader::Open(const QString &path)
{
    qDebug().noquote() << "MD300W1 Loader opening " << terminalSafe(path);
    clearAbort();
    importStarted = false;
    if (path == QLatin1String("import")) {
        setStatus(1);
        importTimer.stop();
        startImportTimeout();
        return 1;
    }
    if (path == QLatin1String("live")) {
        m_liveStart = QDateTime::currentDateTime();
        startTime = m_liveStart;
        setStatus(2);
        return 1;
    }
    if (path.section(QLatin1Char('.'), -1).compare(QLatin1String("dat"), Qt::CaseInsensitive) != 0)
        return 0;
    return readDatFile(path) ? 1 : 0;
}

int MD300W1Loader::OpenFile(const QString &path)
{
    qWarning().noquote() << "MD300W1Loader::OpenFile:" << terminalSafe(path)
                         << "MD300W1 files are imported through the oximetry wizard";
    return -1;
}

bool MD300W1Loader::readDatFile(const QString &path)
{
    qDebug().noquote() << "MD300W Loader attempting to read " << terminalSafe(path);
    QFile file(path);
    if (!file.exists()) {
        qDebug().noquote() << "File does not exist: " << terminalSafe(path);
        tellFileProblem(tr("Could not find the oximeter file:"), path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Can't open file R/O: " << terminalSafe(path);
        tellFileProblem(tr("Could not open the oximeter file:"), path);
        return false;
    }
    const QByteArray data = file.readAll();
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    qint64 count = data.size() < kHeaderSize ? -1 : qFromLittleEndian<quint16>(bytes + 1);
    if (count < 0) {
        qWarning().noquote() << "MD300W1Loader::readDatFile:" << terminalSafe(path)
                             << "could not be read: it holds no header";
        return false;
    }
    if (data.size() < kHeaderSize + kRecordSize * count) {
        // Cut short: the whole records it holds are read.
        const qint64 whole = (data.size() - kHeaderSize) / kRecordSize;
        qWarning().noquote()
            << "MD300W1Loader::readDatFile:" << terminalSafe(path)
            << QStringLiteral("is cut short: it holds %1 of the %2 records its header gives").arg(whole).arg(count);
        if (whole == 0)
            return false;
        count = whole;
    }

    // Gaps are the device's: its clock runs on through a change of offset. The file's sessions are
    // found first, so that their starts are placed on a clock that knows them all; each one's
    // samples follow its start one a second.
    struct Found
    {
        qint64 deviceStart = 0;
        QList<OxiSample> samples;
        FileFingerprint part;
    };
    QList<Found> found;
    const QString fileName = QFileInfo(path).fileName();
    qint64 previous = 0;
    // The open session's records in the file, and its part's name.
    qint64 partBegin = -1;
    qint64 partEnd = 0;
    QString partName;
    const auto notePart = [&] {
        if (partBegin >= 0)
            found.last().part = ImportedFiles::ofPart(partName,
                                                      QByteArrayView(data).sliced(partBegin, partEnd - partBegin));
    };
    bool badTimeTold = false;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 offset = kHeaderSize + kRecordSize * i;
        const uchar *r = bytes + offset;
        // Two-digit years are this century's.
        const QDate date(2000 + r[3], r[4], r[5]);
        const QTime time(r[6], r[7], r[8]);
        if (r[3] > 99 || !date.isValid() || !time.isValid()) {
            // Without a time the sample cannot be placed.
            if (!badTimeTold)
                qWarning().noquote() << "MD300W1Loader::readDatFile:" << terminalSafe(path) << "record" << i
                                     << "has no valid date and time; such records are skipped";
            badTimeTold = true;
            continue;
        }
        const qint64 seconds = deviceClockMs(date, time) / 1000;
        const qint64 gap = seconds - previous;
        if (gap >= kNewSessionGap || partBegin < 0) {
            notePart();
            found.append({seconds * 1000, {}, {}});
            partBegin = offset;
            // Named by the device's clock, which reads the same in any zone.
            partName = fileName + QLatin1Char('@') + date.toString(Qt::ISODate) + QLatin1Char(' ')
                + time.toString(Qt::ISODate);
        } else if (gap >= 2) {
            for (qint64 k = 1; k < gap; ++k)
                found.last().samples.append(OxiSample());
        }
        OxiSample sample;
        sample.spo2 = r[9];
        sample.pulse = r[10];
        found.last().samples.append(sample);
        previous = seconds;
        partEnd = offset + kRecordSize;
    }
    notePart();

    DeviceClock clock;
    for (const Found &f : std::as_const(found))
        clock.addRecording(f.deviceStart, f.deviceStart + f.samples.size() * qint64(1000));
    for (Found &f : found) {
        beginSession(startOn(clock, f.deviceStart));
        qDebug().noquote() << "Create session for " << startTime.toString(QStringLiteral("yyyy-MMM-dd HH:mm:ss"));
        *oxirec = std::move(f.samples);
        sessionParts.insert(startTime, f.part);
    }
    return true;
}
