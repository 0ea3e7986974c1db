#pragma once

#include "DormLib/loaders/prs1/prs1ParsedEvents.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class MachineLoader;

// One entry of an interval header's channel list.
struct PRS1ChannelInfo
{
    quint16 interleave = 0;
};

// One chunk of a PRS1 card file: the header fields the record parsers read and the payload
// behind the headers. A parser decodes the payload into parsed events appended to the chunk,
// sets duration and returns whether it walked the whole payload. Unexpected values are logged
// and noted with the import context of loader, when the chunk has one.
//
// A chunk belongs to one thread; the parsers' lookup tables are shared, built once and read only.
class PRS1Chunk
{
public:
    explicit PRS1Chunk(MachineLoader *loader = nullptr);
    ~PRS1Chunk();
    PRS1Chunk(const PRS1Chunk &) = delete;
    PRS1Chunk &operator=(const PRS1Chunk &) = delete;

    quint8 fileVersion = 0;
    quint8 htype = 0;
    quint8 family = 0;
    quint8 familyVersion = 0;
    quint32 sessionid = 0;
    quint32 timestamp = 0;
    qint32 duration = 0;
    QByteArray m_data;
    // Record code -> record size in bytes, the code byte not counted.
    QMap<quint8, qint16> hblock;
    quint16 interval_count = 0;
    quint8 interval_seconds = 0;
    QVector<PRS1ChannelInfo> channels;
    MachineLoader *loader = nullptr;

    const std::vector<std::unique_ptr<PRS1ParsedEvent>> &events() const { return m_parsedData; }
    // Takes ownership of event and appends it to the event list.
    void AddEvent(PRS1ParsedEvent *event);

    // One record as text for warning lines: "hh:mm:ss  0xCODE: b0 b1 ...".
    static QString FormatEventBytes(int time, int code, const unsigned char *bytes, int count);

    // The summary parser of the chunk's family and version; false for one without a parser.
    bool ParseSummary();
    // The event parser of the chunk's family and version; false for one without a parser.
    bool ParseEvents();

    // Shared setting decoders. With add_setting they append setting events; without they only check.
    void ParseHumidifierSetting50Series(quint8 humid, bool add_setting = false);
    void ParseHumidifierSetting60Series(int humid1, int humid2, bool add_setting = false);
    void ParseHumidifierSettingV3(quint8 byte1, quint8 byte2, bool add_setting = false);
    void ParseTubingTypeV3(quint8 type);

    // Family 5 (servo-ventilation).
    bool ParseSummaryF5V012();
    bool ParseSettingsF5V012(const unsigned char *data);
    void ParseFlexSettingF5V012(quint8 flex, int cpapmode);
    bool ParseEventsF5V0();
    bool ParseEventsF5V1();
    bool ParseEventsF5V2();
    bool ParseSummaryF5V3();
    bool ParseSettingsF5V3(const unsigned char *data, int size);
    bool ParseEventsF5V3();

    // Family 3 (bilevel).
    bool ParseSummaryF3V03();
    bool ParseSettingsF3V03(const unsigned char *data);
    void ParseHumidifierSettingF3V3(quint8 humid1, quint8 humid2, bool add_setting = false);
    bool ParseEventsF3V03();
    bool ParseSummaryF3V6();
    bool ParseSettingsF3V6(const unsigned char *data, int size);
    bool ParseEventsF3V6();

    // Logs "<sessionid> <func>:<line>: <expr> = <actual> != <expected>" as a warning and notes the
    // text with the loader's import context. Parsers call it through the UNEXPECTED macros.
    void noteUnexpected(const char *func, int line, const char *expr, qint64 actual, const QString &expected);
    void noteUnexpected(const char *func, int line, const char *expr, qint64 actual, qint64 expected);

    // A warning line that begins with the session id; items are joined with single spaces.
    void warnRecord(const QStringList &items) const;

private:
    bool parseEventsF5V012(int version);
    bool wrongFamily(const char *func, int wantFamily, bool versionOk) const;

    // The records of a summary payload sized by hblock, for the hblock-sized summaries. handler
    // gets each record's code, body and size and the running time; false stops the walk after
    // that record. A settings record (code 1) below its minimum is still handed over.
    using SliceHandler = std::function<bool(quint8 code, const unsigned char *body, int size, int pos, quint32 &t)>;
    bool walkHblockSummary(const char *func, int tooShort, int wellSized, const QVector<int> &minimums,
                           const SliceHandler &handler);
    // The records of an event payload sized by hblock, each starting with a 16-bit time delta.
    // handler decodes a known record at the running time and returns false for an unknown code,
    // which is logged, noted and kept as unknown data.
    using EventHandler = std::function<bool(quint8 code, const unsigned char *body, int size, int pos, int t)>;
    bool walkHblockEvents(const char *func, const QVector<int> &minimums, const EventHandler &handler);
    // The (code, length, values) entries of a settings block; false for an entry below its minimum
    // length or past the block's end.
    using EntryHandler = std::function<void(quint8 code, const unsigned char *values, int len, int pos)>;
    bool walkSettingEntries(const unsigned char *data, int size, int (*minimum)(quint8 code),
                            const EntryHandler &handler);
    // An unknown settings entry: noted, logged at debug level and kept as unknown data.
    void unknownSetting(const char *func, int line, const unsigned char *data, int size, quint8 code, int pos, int len);
    // 1 for a set lock byte, 0 for a clear one; other bits than 0x80 are noted.
    int lockValue(const char *func, int line, quint8 value);
    // The settings entries that version-3 and version-6 blocks share (ramp, humidifier, mask
    // resistance, AHI display); false for any other code.
    bool parseSharedSettingV3(const char *func, quint8 code, const unsigned char *values, int len);

    void addSetting(PRS1ParsedSettingType type, int value);
    void addPressureSetting(PRS1ParsedSettingType type, int value, float gain);
    // A periodic-breathing or large-leak span ending d[2] seconds before t, d[0..1] long in units
    // of two seconds.
    void addSpanEvent(PRS1ParsedEventType type, int t, const unsigned char *d);
    // The interval statistics of a family-5 record at t, the leak only with withLeak, then the
    // interval boundary.
    void addStatisticsF5(int t, const unsigned char *d, float gain, bool withLeak);

    std::vector<std::unique_ptr<PRS1ParsedEvent>> m_parsedData;
};
