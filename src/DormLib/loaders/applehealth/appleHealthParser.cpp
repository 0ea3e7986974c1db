#include "DormLib/loaders/applehealth/appleHealthParser.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

const int kMaxWarnings = 10;
const qint64 kProgressStep = 2 * 1024 * 1024;
// Bounds on what the reader holds at once, far above anything a phone writes: a run of blanks
// longer than this is cut to it; a stretch of the document from one tag to the next (a text, a
// tag with its attributes, a comment), and the part before the root element, may be at most
// kMaxStretch bytes; elements nest at most kMaxDepth deep.
const int kMaxBlankRun = 64;
const qint64 kMaxStretch = 1024 * 1024;
const int kMaxDepth = 32;
// A record of a real export carries about ten attributes; the reader checks each attribute of an
// element against all those before it, so thousands of them would take minutes. Those past this
// many are passed over.
const int kMaxAttributes = 64;
// A list of records is rid of its repeats once it has grown to twice what it held after the last
// time, and at least to this.
const qsizetype kFirstRepeatCheck = 65536;
// A phone, watch or app names itself in a few dozen characters; the texts the parser keeps or
// quotes are cut to this. An export names a handful of sources; the parser keeps at most this many.
const qsizetype kMaxNameLength = 256;
const qsizetype kMaxSources = 4096;

enum class Kind {
    Sleep,
    HeartRate,
    OxygenSaturation,
    RespiratoryRate,
    HRV,
    BreathingDisturbances,
    WristTemperature,
    BodyMass
};

struct RecordType
{
    Kind kind;
    QString shortName;
};

const QHash<QString, RecordType> &recordTypes()
{
    static const QHash<QString, RecordType> types{
        {QStringLiteral("HKCategoryTypeIdentifierSleepAnalysis"), {Kind::Sleep, QStringLiteral("SleepAnalysis")}},
        {QStringLiteral("HKQuantityTypeIdentifierHeartRate"), {Kind::HeartRate, QStringLiteral("HeartRate")}},
        {QStringLiteral("HKQuantityTypeIdentifierOxygenSaturation"),
         {Kind::OxygenSaturation, QStringLiteral("OxygenSaturation")}},
        {QStringLiteral("HKQuantityTypeIdentifierRespiratoryRate"),
         {Kind::RespiratoryRate, QStringLiteral("RespiratoryRate")}},
        {QStringLiteral("HKQuantityTypeIdentifierHeartRateVariabilitySDNN"),
         {Kind::HRV, QStringLiteral("HeartRateVariabilitySDNN")}},
        {QStringLiteral("HKQuantityTypeIdentifierAppleSleepingBreathingDisturbances"),
         {Kind::BreathingDisturbances, QStringLiteral("AppleSleepingBreathingDisturbances")}},
        {QStringLiteral("HKQuantityTypeIdentifierAppleSleepingWristTemperature"),
         {Kind::WristTemperature, QStringLiteral("AppleSleepingWristTemperature")}},
        {QStringLiteral("HKQuantityTypeIdentifierBodyMass"), {Kind::BodyMass, QStringLiteral("BodyMass")}},
    };
    return types;
}

// The stage of a sleep-analysis value by its ending: 0 for in bed, -1 for a value not known.
int sleepStage(QStringView value)
{
    if (value.endsWith(u"Awake"))
        return 1;
    if (value.endsWith(u"AsleepREM"))
        return 2;
    if (value.endsWith(u"AsleepCore") || value.endsWith(u"AsleepUnspecified"))
        return 3;
    if (value.endsWith(u"AsleepDeep"))
        return 4;
    if (value.endsWith(u"Asleep"))
        return 3;
    if (value.endsWith(u"InBed"))
        return 0;
    return -1;
}

int digits(QStringView text, qsizetype at, qsizetype count, bool &ok)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The text cut to kMaxNameLength characters, never inside a surrogate pair.
QStringView boundedText(QStringView text)
{
    if (text.size() <= kMaxNameLength)
        return text;
    QStringView cut = text.left(kMaxNameLength);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QString normalisedSource(const QString &name)
{
    QString copy = name;
    copy.replace(QChar(0x00A0), u' ');
    return copy;
}

// The export as the XML reader is given it. QXmlStreamReader holds a whole text, tag or comment
// before it hands it on, so one that is huge (a gigabyte of blanks between two records inflates
// from a megabyte) would be held whole: here long runs of blanks are cut, which changes nothing
// an export means, and a document with a stretch too long to be held is refused.
class BoundedXmlDevice : public QIODevice
{
public:
    explicit BoundedXmlDevice(QIODevice &source) : m_source(source) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    // Why the document was refused; empty while it was not.
    QString failure() const { return m_failure; }
    // Elements that had attributes past kMaxAttributes, and those attributes.
    qint64 crowdedElements() const { return m_crowdedElements; }
    qint64 passedAttributes() const { return m_passedAttributes; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_failure.isEmpty())
            return -1;
        qint64 kept = 0;
        // Zero means the end to the reader: read on while everything read was cut.
        while (kept == 0) {
            const qint64 got = m_source.read(data, maxSize);
            if (got <= 0)
                return got;
            for (qint64 i = 0; i < got; ++i) {
                const char c = data[i];
                if (!keptInTag(uchar(c)))
                    continue;
                if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                    // Counted up to the limit only: a run of gigabytes would overflow the count
                    // and be kept again.
                    if (m_blanks == kMaxBlankRun)
                        continue;
                    ++m_blanks;
                } else {
                    m_blanks = 0;
                }
                data[kept++] = c;
                if (!take(uchar(c)))
                    return -1;
            }
        }
        return kept;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class Inside { Markup, StartTag, Comment, CData, Instruction };

    static constexpr quint64 text(const char *s, int n)
    {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | uchar(s[i]);
        return v;
    }
    bool ends(const char *s, int n) const
    {
        const quint64 mask = n >= 8 ? ~quint64(0) : (quint64(1) << (8 * n)) - 1;
        return (m_recent & mask) == text(s, n);
    }

    // Inside a start tag: follows its quoted values, counting them as its attributes; past
    // kMaxAttributes, drops what follows up to the tag's end (a "/" before it is kept).
    bool keptInTag(uchar c)
    {
        if (m_inside != Inside::StartTag)
            return true;
        if (m_quote != 0) {
            if (c != m_quote)
                return !m_passing;
            m_quote = 0;
            ++m_attributes;
            if (m_passing) {
                ++m_passedAttributes;
                return false;
            }
            if (m_attributes == kMaxAttributes) {
                m_passing = true;
                ++m_crowdedElements;
            }
            return true;
        }
        if (c == '"' || c == '\'') {
            m_quote = c;
            return !m_passing;
        }
        if (c == '>' || c == '<') {
            m_inside = Inside::Markup;
            return true;
        }
        return !m_passing || c == '/';
    }

    // Follows the kept bytes: where a tag, comment, CDATA section or processing instruction
    // begins and ends. False when a stretch is too long.
    bool take(uchar c)
    {
        m_recent = (m_recent << 8) | c;
        ++m_sinceTag;
        if (m_prolog)
            ++m_prologBytes;
        switch (m_inside) {
        case Inside::Markup:
            if (c == '<')
                m_sinceTag = 0;
            else if (m_sinceTag == 1 && c == '?')
                m_inside = Inside::Instruction;
            else if (m_sinceTag == 3 && ends("<!--", 4))
                m_inside = Inside::Comment;
            else if (m_sinceTag == 8 && ends("![CDATA[", 8))
                m_inside = Inside::CData;
            else if (m_sinceTag == 1 && c != '!' && c != '/') {
                m_prolog = false; // a start tag: the document's root has begun
                m_inside = Inside::StartTag;
                m_attributes = 0;
                m_passing = false;
            }
            break;
        case Inside::StartTag:
            break;
        case Inside::Comment:
            if (ends("-->", 3))
                m_inside = Inside::Markup;
            break;
        case Inside::CData:
            if (ends("]]>", 3))
                m_inside = Inside::Markup;
            break;
        case Inside::Instruction:
            if (ends("?>", 2))
                m_inside = Inside::Markup;
            break;
        }
        if (m_sinceTag > kMaxStretch || m_prologBytes > kMaxStretch) {
            m_failure = m_prologBytes > kMaxStretch
                ? QStringLiteral("the export holds more than %1 MB before its first record").arg(kMaxStretch >> 20)
                : QStringLiteral("the export holds a text, tag or comment longer than %1 MB").arg(kMaxStretch >> 20);
            setErrorString(m_failure);
            return false;
        }
        return true;
    }

    QIODevice &m_source;
    QString m_failure;
    int m_blanks = 0;
    quint64 m_recent = 0;
    qint64 m_sinceTag = 0;
    qint64 m_prologBytes = 0;
    bool m_prolog = true;
    Inside m_inside = Inside::Markup;
    uchar m_quote = 0;
    int m_attributes = 0;
    bool m_passing = false;
    qint64 m_crowdedElements = 0;
    qint64 m_passedAttributes = 0;
};

// Skips the element the reader is at with what it holds; false, with the reader's error raised,
// when elements nest deeper than kMaxDepth (the reader would hold every open one).
bool skipElement(QXmlStreamReader &xml, int depth)
{
    int open = 1;
    while (open > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth + ++open > kMaxDepth) {
                xml.raiseError(QStringLiteral("elements nest more than %1 deep").arg(kMaxDepth));
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --open;
        }
    }
    return !xml.hasError();
}

// Records compare by all they hold, so that sorting puts repeats side by side.
auto key(const HealthSleepInterval &r)
{
    return std::tie(r.start, r.end, r.stage, r.source);
}
auto key(const HealthVitalSample &r)
{
    return std::tie(r.time, r.value, r.sourceIndex);
}
auto key(const HealthIntervalValue &r)
{
    return std::tie(r.start, r.end, r.value, r.sourceIndex);
}
auto key(const HealthWeightSample &r)
{
    return std::tie(r.time, r.kilograms);
}

// Sorts the records by what they hold and keeps one of each.
template <typename T>
void dropRepeats(QList<T> &records)
{
    std::sort(records.begin(), records.end(), [](const T &a, const T &b) { return key(a) < key(b); });
    records.erase(std::unique(records.begin(), records.end(), [](const T &a, const T &b) { return key(a) == key(b); }),
                  records.end());
}

} // namespace

qint64 parseHealthDateTime(QStringView text)
{
    if (text.size() != 25 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':'
        || text.at(16) != u':' || text.at(19) != u' ' || (text.at(20) != u'+' && text.at(20) != u'-'))
        return -1;
    bool ok = true;
    const int year = digits(text, 0, 4, ok);
    const int month = digits(text, 5, 2, ok);
    const int day = digits(text, 8, 2, ok);
    const int hour = digits(text, 11, 2, ok);
    const int minute = digits(text, 14, 2, ok);
    const int second = digits(text, 17, 2, ok);
    const int offsetHours = digits(text, 21, 2, ok);
    const int offsetMinutes = digits(text, 23, 2, ok);
    if (!ok || offsetHours >= 24 || offsetMinutes > 59)
        return -1;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return -1;
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const qint64 offset = (qint64(offsetHours) * 60 + offsetMinutes) * 60000;
    return text.at(20) == u'+' ? wall - offset : wall + offset;
}

bool isAppleWatchSource(const QString &name)
{
    const QString n = normalisedSource(name);
    return n.contains(QStringLiteral("Apple")) && n.contains(QStringLiteral("Watch"));
}

bool isAppleSource(const QString &name)
{
    return isAppleWatchSource(name) || normalisedSource(name).contains(QStringLiteral("iPhone"));
}

bool acceptsVitalsSource(const QString &source, const QString &sleepSource)
{
    return source == sleepSource || isAppleSource(source);
}

void AppleHealthParser::setCutoff(qint64 cutoffMs)
{
    m_cutoff = cutoffMs;
    if (cutoffMs == 0) {
        m_cutoffPrefix.clear();
        return;
    }
    m_cutoffPrefix = QDateTime::fromMSecsSinceEpoch(cutoffMs, Qt::UTC).date().addDays(-2).toString(Qt::ISODate);
}

void AppleHealthParser::skipping(const QString &message)
{
    if (++m_warnings <= kMaxWarnings)
        qWarning().noquote() << QStringLiteral("AppleHealthParser: ") + message;
}

template <typename T>
void AppleHealthParser::append(QList<T> &records, const T &record)
{
    records.append(record);
    // An export that repeats its records holds no more of them than of the ones it has.
    qsizetype &next = m_repeatChecks[&records];
    if (records.size() >= std::max(next, kFirstRepeatCheck)) {
        dropRepeats(records);
        next = 2 * records.size();
    }
}

bool AppleHealthParser::keptSource(QStringView text, QString &name)
{
    const QString cut = boundedText(text).toString();
    // One string for every record of a source.
    auto found = m_sources.constFind(cut);
    if (found == m_sources.constEnd()) {
        if (m_sources.size() >= kMaxSources) {
            ++m_manySourcesRecords;
            return false;
        }
        found = m_sources.insert(cut);
    }
    if (text.size() > kMaxNameLength)
        ++m_longNameRecords;
    name = *found;
    return true;
}

int AppleHealthParser::sourceIndex(AppleHealthData &out, QStringView text)
{
    QString source;
    if (!keptSource(text, source))
        return -1;
    auto found = m_sourceIndexes.constFind(source);
    int index;
    if (found == m_sourceIndexes.constEnd()) {
        index = int(out.vitalsSources.size());
        out.vitalsSources.append(source);
        m_sourceIndexes.insert(source, index);
    } else {
        index = *found;
    }
    ++out.vitalsSourceCounts[source];
    return index;
}

void AppleHealthParser::countBeforeCutoff(AppleHealthData &out, bool sleep, const QXmlStreamAttributes &attributes)
{
    ++out.recordsBeforeCutoff;
    QString source;
    if (!sleep || !keptSource(attributes.value(QLatin1String("sourceName")), source))
        return;
    out.sleepSourcesBeforeCutoff.insert(source);
    if (sleepStage(attributes.value(QLatin1String("value"))) > 0)
        ++out.stagesBeforeCutoff;
}

void AppleHealthParser::logCounted()
{
    if (m_unknownSleepRecords > 0) {
        QString line = QStringLiteral("AppleHealthParser: unknown SleepAnalysis value ") + m_unknownSleepValue;
        if (m_unknownSleepRecords > 1)
            line += QStringLiteral(" (%1 records with unknown values)").arg(m_unknownSleepRecords);
        qWarning().noquote() << line;
    }
    if (m_longNameRecords > 0)
        qWarning().noquote() << QStringLiteral(
                                    "AppleHealthParser: %1 records with a source name longer than %2 "
                                    "characters; the names are cut to it")
                                    .arg(m_longNameRecords)
                                    .arg(kMaxNameLength);
    if (m_manySourcesRecords > 0)
        qWarning().noquote() << QStringLiteral("AppleHealthParser: skipping %1 records of sources past the first %2")
                                    .arg(m_manySourcesRecords)
                                    .arg(kMaxSources);
}

bool AppleHealthParser::parse(const QString &path, AppleHealthData &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.clear();
        m_error = QStringLiteral("Could not open %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!parse(file, out))
        return false;
    if (file.error() != QFileDevice::NoError) {
        m_error = QStringLiteral("Error reading %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool AppleHealthParser::parse(QIODevice &file, AppleHealthData &out)
{
    out.clear();
    m_error.clear();
    m_warnings = 0;
    m_sourceIndexes.clear();
    m_sources.clear();
    m_unknownSleepValue.clear();
    m_unknownSleepRecords = 0;
    m_longNameRecords = 0;
    m_manySourcesRecords = 0;
    m_repeatChecks.clear();

    const qint64 size = file.size();
    qint64 reported = 0;
    if (m_progress)
        m_progress(0, size);

    BoundedXmlDevice bounded(file);
    QXmlStreamReader xml(&bounded);
    if (!xml.readNextStartElement()) {
        if (!bounded.failure().isEmpty()) {
            m_error = bounded.failure();
            return false;
        }
        // A document that simply ends (an empty file) has no root; other errors say what is wrong.
        m_error = xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
            ? xml.errorString()
            : QStringLiteral("XML contains no root element");
        return false;
    }
    if (xml.name() != u"HealthData") {
        m_error = QStringLiteral("Root element is %1, not HealthData").arg(xml.name().toString());
        return false;
    }

    const bool prefixTest = m_cutoff != 0 && !m_cutoffPrefix.isEmpty();
    while (xml.readNextStartElement()) {
        if (xml.name() != u"Record") {
            skipElement(xml, 1);
            continue;
        }
        ++out.recordsSeen;
        if (out.recordsSeen % 4096 == 0) {
            const qint64 position = file.pos();
            if (m_progress && position - reported >= kProgressStep) {
                m_progress(position, size);
                reported = position;
            }
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        if (!skipElement(xml, 1))
            break;

        const auto type = recordTypes().constFind(attributes.value(QLatin1String("type")).toString());
        if (type == recordTypes().constEnd())
            continue;
        const QString &name = type->shortName;
        const QStringView endText = attributes.value(QLatin1String("endDate"));
        if (prefixTest) {
            if (endText.size() < 10) {
                skipping(QStringLiteral("skipping %1 with malformed endDate").arg(name));
                continue;
            }
            if (endText.left(10) < QStringView(m_cutoffPrefix)) {
                countBeforeCutoff(out, type->kind == Kind::Sleep, attributes);
                continue;
            }
        }
        const qint64 end = parseHealthDateTime(endText);
        if (end < 0) {
            skipping(QStringLiteral("skipping %1 with malformed endDate").arg(name));
            continue;
        }
        if (m_cutoff != 0 && end < m_cutoff) {
            countBeforeCutoff(out, type->kind == Kind::Sleep, attributes);
            continue;
        }
        const QStringView sourceText = attributes.value(QLatin1String("sourceName"));
        const QStringView valueText = attributes.value(QLatin1String("value"));

        if (type->kind == Kind::Sleep) {
            QString source;
            if (!keptSource(sourceText, source))
                continue;
            ++out.sleepSourceCounts[source];
            const int stage = sleepStage(valueText);
            if (stage <= 0) {
                // Counted, not remembered: an export may hold any number of distinct values.
                if (stage < 0 && m_unknownSleepRecords++ == 0)
                    m_unknownSleepValue = boundedText(valueText).toString();
                continue;
            }
            const qint64 start = parseHealthDateTime(attributes.value(QLatin1String("startDate")));
            if (start < 0) {
                skipping(QStringLiteral("skipping SleepAnalysis with malformed startDate"));
                continue;
            }
            append(out.stages, HealthSleepInterval{start, end, stage, source});
            continue;
        }

        const qint64 start = parseHealthDateTime(attributes.value(QLatin1String("startDate")));
        if (start < 0) {
            skipping(QStringLiteral("skipping %1 with malformed startDate").arg(name));
            continue;
        }
        bool ok = false;
        double value = valueText.toDouble(&ok);
        if (!ok) {
            skipping(QStringLiteral("skipping %1 with malformed value").arg(name));
            continue;
        }
        const QStringView unit = attributes.value(QLatin1String("unit"));
        auto unknownUnit = [&]() {
            skipping(QStringLiteral("skipping %1 with unknown unit %2").arg(name, boundedText(unit)));
        };
        auto outOfRange = [&]() {
            skipping(QStringLiteral("skipping %1 with out-of-range value %2").arg(name, boundedText(valueText)));
        };
        // Appends a kept vital sign unless its source is one too many.
        auto appendVital = [&](auto &list, auto record) {
            record.sourceIndex = sourceIndex(out, sourceText);
            if (record.sourceIndex >= 0)
                append(list, record);
        };

        switch (type->kind) {
        case Kind::HeartRate:
        case Kind::RespiratoryRate:
        case Kind::HRV: {
            const float f = valueText.toFloat(&ok);
            if (!ok || !std::isfinite(f) || f <= 0 || f > 3000) {
                outOfRange();
                break;
            }
            QList<HealthVitalSample> &list = type->kind == Kind::HeartRate ? out.heartRate
                : type->kind == Kind::RespiratoryRate                      ? out.respiratoryRate
                                                                           : out.heartRateVariability;
            appendVital(list, HealthVitalSample{start, f, 0});
            break;
        }
        case Kind::OxygenSaturation: {
            if (unit != u"%") {
                unknownUnit();
                break;
            }
            float f = valueText.toFloat(&ok);
            if (ok && f >= 0 && f <= 1)
                f *= 100;
            if (!ok || !std::isfinite(f) || f <= 0 || f > 100) {
                outOfRange();
                break;
            }
            appendVital(out.oxygenSaturation, HealthVitalSample{start, f, 0});
            break;
        }
        case Kind::BreathingDisturbances:
            if (!std::isfinite(value) || value < 0) {
                outOfRange();
                break;
            }
            appendVital(out.breathingDisturbances, HealthIntervalValue{start, end, value, 0});
            break;
        case Kind::WristTemperature:
            if (unit == u"degF")
                value = (value - 32) * 5 / 9;
            else if (unit == u"K")
                value -= 273.15;
            else if (unit != u"degC") {
                unknownUnit();
                break;
            }
            if (!std::isfinite(value)) {
                outOfRange();
                break;
            }
            appendVital(out.wristTemperature, HealthIntervalValue{start, end, value, 0});
            break;
        case Kind::BodyMass:
            if (unit == u"g")
                value /= 1000;
            else if (unit == u"lb")
                value *= 0.45359237;
            else if (unit == u"st")
                value *= 6.35029318;
            else if (unit == u"oz")
                value *= 0.028349523125;
            else if (unit != u"kg") {
                unknownUnit();
                break;
            }
            if (!std::isfinite(value) || value <= 0 || value > 500) {
                outOfRange();
                break;
            }
            append(out.bodyMass, HealthWeightSample{start, value});
            break;
        case Kind::Sleep:
            break;
        }
    }
    // Read on to the end of the document, so that damage after the last record is found too.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    logCounted();
    if (bounded.crowdedElements() > 0)
        qWarning().noquote() << QStringLiteral("AppleHealthParser: %1 elements with more than %2 attributes; %3 "
                                               "attributes past the first %2 were passed over")
                                    .arg(bounded.crowdedElements())
                                    .arg(kMaxAttributes)
                                    .arg(bounded.passedAttributes());
    if (!bounded.failure().isEmpty()) {
        m_error = bounded.failure();
        return false;
    }
    if (xml.hasError()) {
        m_error = QStringLiteral("XML error at line %1, column %2: %3")
                      .arg(xml.lineNumber())
                      .arg(xml.columnNumber())
                      .arg(xml.errorString());
        return false;
    }
    dropRepeats(out.stages);
    dropRepeats(out.heartRate);
    dropRepeats(out.oxygenSaturation);
    dropRepeats(out.respiratoryRate);
    dropRepeats(out.heartRateVariability);
    dropRepeats(out.breathingDisturbances);
    dropRepeats(out.wristTemperature);
    dropRepeats(out.bodyMass);
    m_repeatChecks.clear();
    if (m_progress && reported < size)
        m_progress(size, size);
    return true;
}
