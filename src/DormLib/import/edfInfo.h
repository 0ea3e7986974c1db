#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVector>
#include <QtGlobal>

#include <memory>

class DeviceClock;
class QFile;

// The decoded 256-byte fixed header of an EDF file.
struct EDFHeaderInfo
{
    qint64 version = 0;
    QString patientIdent;
    QString recordingIdent;
    QDateTime startDate;
    qint64 numHeaderBytes = 0;
    QString reserved;
    // -1 means "unknown" in files written while recording; it reads as no records.
    qint64 numDataRecords = 0;
    double recordDuration = 0.0;   // seconds
    int numSignals = 0;
};

// One signal of an EDF file. Samples stay 16-bit; a physical value is sample * gain.
struct EDFSignalInfo
{
    QString label;
    QString transducerType;
    QString physicalDimension;
    float physicalMinimum = 0;
    float physicalMaximum = 0;
    float digitalMinimum = 0;
    float digitalMaximum = 0;
    float gain = 0;
    float offset = 0;
    QString prefiltering;
    qint64 sampleCount = 0;        // samples in each data record
    QString reserved;
    // numDataRecords * sampleCount values, record after record; empty without records, for
    // annotation signals and for a signal without a digital range (skipped with a warning).
    QVector<qint16> dataArray;
};

// Whether a signal holds EDF+ annotations rather than samples.
bool isAnnotationSignal(const EDFSignalInfo &sig);

// One EDF+ annotation: onset and duration in seconds (duration -1 when none was given).
class Annotation
{
public:
    Annotation() = default;
    Annotation(double onset, double duration, const QString &text)
        : onset(onset), duration(duration), text(text) {}
    virtual ~Annotation() = default;

    double onset = 0.0;
    double duration = -1.0;
    QString text;
};

// Reads one EDF or EDF+ file (plain or gzip), from a path or from memory: Open, then Parse,
// then query the header, signals by label and annotations.
class EDFInfo
{
public:
    EDFInfo();
    virtual ~EDFInfo();
    EDFInfo(const EDFInfo &) = delete;
    EDFInfo &operator=(const EDFInfo &) = delete;

    virtual bool Open(const QString &path);
    virtual bool Open(const QByteArray &data);
    virtual bool Parse();
    virtual bool ParseRecords();
    virtual bool ReadFixedHeader(const char *header);
    virtual EDFSignalInfo *FindSignal(const QString &label, int index = 0);
    virtual const EDFHeaderInfo *PeekHeader(const QString &path);
    virtual int SignalCount();
    virtual qint64 DataRecordCount();
    virtual double RecordDuration();
    virtual QString PatientIdent();

    static QDateTime ParseStartDateTime(const QString &field);
    // The header's 16-byte start field as read into the header: two-digit years are 20yy; the
    // device's wall-clock time read in zone (localClockMs). Invalid when the field is unreadable.
    static QDateTime HeaderStartDateTime(const QString &field, const QTimeZone &zone);
    // The same read on the run's device clock (instantOf).
    static QDateTime HeaderStartDateTime(const QString &field);
    static void UseUtcTimes();

    // The zone device times are read in: the user's zone with its own offset at each time, or UTC.
    static QTimeZone timeZone;

    // Device times (deviceClockMs) as instants and back, in timeZone, with the recordings of the
    // device being read known when a loader set its clock for the run (DeviceClock).
    static qint64 instantOf(qint64 deviceMs);
    static qint64 deviceTimeOf(qint64 ms);
    // The device clock of a run: set while it lives, the one before put back when it goes.
    class ClockScope
    {
    public:
        ClockScope();
        ~ClockScope();
        ClockScope(const ClockScope &) = delete;
        ClockScope &operator=(const ClockScope &) = delete;
        void set(const DeviceClock &clock);

    private:
        std::shared_ptr<const DeviceClock> m_previous;
    };

    QString filename;
    EDFHeaderInfo edfHdr;
    QList<EDFSignalInfo> edfSignals;
    // One list per annotation signal per data record, in file order.
    QList<QList<Annotation>> annotations;
    // Annotation blocks that could not be read whole (a damaged TAL, a text that is no UTF-8
    // text, bytes after the last TAL); what could be read of them is in annotations. The
    // first such block's record, -1 when none.
    qint64 damagedAnnotationRecords = 0;
    qint64 firstDamagedAnnotationRecord = -1;
    QList<QString> signalLabels;
    QHash<QString, QList<EDFSignalInfo *>> signalIndex;
    // Whether Parse warns about a signal without a digital range; a reader that reports such
    // signals itself (once for several copies of a file) clears it.
    bool warnZeroRange = true;

protected:
    qint16 ReadSample16();
    QString ReadBytes(qint64 width);
    // A number field; false when its text is not wholly a (finite) number.
    bool ReadQint64(qint64 width, qint64 &value);
    bool ReadFloat(qint64 width, float &value);
    // The TALs of one annotation block; whole (when given) tells whether every byte of the
    // block was part of a well-formed TAL or padding.
    QList<Annotation> ReadAnnotations(const char *data, qint64 size, bool *whole = nullptr);
    // Counts from the signal headers that would make reading the records unsafe.
    bool SignalHeadersSane();
    void FreeData();

    const char *hdrPtr = nullptr;  // first byte after the fixed header
    qint64 fileSize = 0;
    qint64 dataSize = 0;           // fileSize - 256
    qint64 pos = 0;                // relative to hdrPtr
    bool eof = false;
    QByteArray fileData;
    bool opened = false;

private:
    // Reads the data records of a plain file straight into the signal arrays; false when the
    // file ended early or could not be read.
    bool ReadRecordsFromFile(qint64 records);
    // Reads the rest of a plain file behind the header into fileData.
    bool ReadRestOfFile();

    // A plain file whose records are still on disk: Open read only its header, Parse reads the
    // records straight into the signal arrays (no second copy of a night's waveforms).
    std::unique_ptr<QFile> recordFile;
    qint64 recordFileSize = 0;
};
