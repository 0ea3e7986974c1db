#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class QIODevice;
class QXmlStreamAttributes;

// One sleep-analysis record with a stage (1 awake, 2 REM, 3 light, 4 deep).
struct HealthSleepInterval
{
    qint64 start = 0;
    qint64 end = 0;
    int stage = 0;
    QString source;
};

struct HealthVitalSample
{
    qint64 time = 0;
    float value = 0;
    int sourceIndex = 0;
};

struct HealthIntervalValue
{
    qint64 start = 0;
    qint64 end = 0;
    double value = 0;
    int sourceIndex = 0;
};

struct HealthWeightSample
{
    qint64 time = 0;
    double kilograms = 0;
};

// What an Apple Health export holds of the records Quilm imports, in the units it stores; times
// in ms since the epoch (UTC).
struct AppleHealthData
{
    QList<HealthSleepInterval> stages;
    QList<HealthVitalSample> heartRate;            // beats per minute
    QList<HealthVitalSample> oxygenSaturation;     // percent
    QList<HealthVitalSample> respiratoryRate;      // breaths per minute
    QList<HealthVitalSample> heartRateVariability; // SDNN as written
    QList<HealthIntervalValue> breathingDisturbances;
    QList<HealthIntervalValue> wristTemperature; // degrees Celsius
    QList<HealthWeightSample> bodyMass;          // kilograms
    // Sleep-analysis records per source, whatever their value.
    QHash<QString, int> sleepSourceCounts;
    // Sources of the kept vital-sign records, in order of first appearance; sourceIndex points here.
    QStringList vitalsSources;
    QHash<QString, int> vitalsSourceCounts;
    qint64 recordsSeen = 0;
    // What the cut-off left out: the records of the types above, and of its sleep records the
    // sources and those that carry a stage.
    qint64 recordsBeforeCutoff = 0;
    qint64 stagesBeforeCutoff = 0;
    QSet<QString> sleepSourcesBeforeCutoff;

    void clear() { *this = AppleHealthData(); }
};

// Reads an Apple Health "export.xml" in one streaming pass, keeping the record types Quilm imports
// and dropping old, malformed, out-of-range or unconvertible records (the first 10 with a warning).
// A record that repeats one already kept (its type, times, value and source) is kept once; each
// list comes out sorted by time. What the reader holds at once stays bounded whatever the
// document holds: runs of blanks are cut short, and a document with a text, tag or comment longer
// than a megabyte, or elements nested more than 32 deep, is refused. What it keeps is bounded too:
// a source name is cut to 256 characters, the records of sources past the first 4096 are skipped,
// and records of unknown sleep values are counted, not remembered, and the attributes of an
// element past its first 64 are passed over; each of these logs one line.
class AppleHealthParser
{
public:
    using ProgressFunction = std::function<void(qint64 position, qint64 size)>;

    // Records that end before cutoffMs are dropped; 0 keeps everything.
    void setCutoff(qint64 cutoffMs);
    void setProgressCallback(ProgressFunction progress) { m_progress = std::move(progress); }

    // False with errorString() set when the file or the document cannot be read; out then holds
    // what was read before.
    bool parse(const QString &path, AppleHealthData &out);
    // The same from a device open for reading; progress goes by its position and size.
    bool parse(QIODevice &device, AppleHealthData &out);
    QString errorString() const { return m_error; }

private:
    // Logs the first warnings of a parse; counts the rest.
    void skipping(const QString &message);
    // The record's source name as kept, one string per name; false (the record counted as
    // skipped) when it is another name past the first kMaxSources.
    bool keptSource(QStringView text, QString &name);
    // The index of the source in vitalsSources, counted there; -1 when keptSource refuses it.
    int sourceIndex(AppleHealthData &out, QStringView text);
    // Counts a record of a kept type that ends before the cut-off.
    void countBeforeCutoff(AppleHealthData &out, bool sleep, const QXmlStreamAttributes &attributes);
    // One line per cause for what the parse counted instead of logging record by record.
    void logCounted();
    // Appends a record, ridding the list of repeats now and then.
    template <typename T>
    void append(QList<T> &records, const T &record);

    qint64 m_cutoff = 0;
    QString m_cutoffPrefix;
    QString m_error;
    ProgressFunction m_progress;
    int m_warnings = 0;
    QHash<QString, int> m_sourceIndexes;
    QSet<QString> m_sources;
    // The first unknown sleep value (cut as a name is) and the records that had one.
    QString m_unknownSleepValue;
    qint64 m_unknownSleepRecords = 0;
    qint64 m_longNameRecords = 0;
    qint64 m_manySourcesRecords = 0;
    // Per list of the data: the size at which its repeats are next dropped.
    QHash<const void *, qsizetype> m_repeatChecks;
};

// The export's "yyyy-MM-dd HH:mm:ss +hhmm" to UTC ms; -1 when the text is not exactly that.
qint64 parseHealthDateTime(QStringView text);
bool isAppleWatchSource(const QString &name);
bool isAppleSource(const QString &name);
// Vital signs are taken from the chosen sleep source and from Apple's own devices.
bool acceptsVitalsSource(const QString &source, const QString &sleepSource);
