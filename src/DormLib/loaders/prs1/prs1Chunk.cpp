#include "DormLib/loaders/prs1/prs1Chunk.h"

#include "DormLib/import/importContext.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/loaders/prs1/prs1Checks.h"

#include <QDebug>

PRS1Chunk::PRS1Chunk(MachineLoader *loader) : loader(loader) { }

PRS1Chunk::~PRS1Chunk() = default;

void PRS1Chunk::AddEvent(PRS1ParsedEvent *event)
{
    m_parsedData.emplace_back(event);
}

QString PRS1Chunk::FormatEventBytes(int time, int code, const unsigned char *bytes, int count)
{
    QString text = QStringLiteral("%1:%2:%3 ")
                       .arg(time / 3600, 2, 10, QLatin1Char('0'))
                       .arg(time / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(time % 60, 2, 10, QLatin1Char('0'));
    text += QStringLiteral(" 0x") + QString::number(code, 16).toUpper() + QLatin1Char(':');
    for (int i = 0; i < count; ++i)
        text += QStringLiteral(" %1").arg(bytes[i]);
    return text;
}

bool PRS1Chunk::ParseSummary()
{
    if (family == 5 && familyVersion <= 2)
        return ParseSummaryF5V012();
    if (family == 5 && familyVersion == 3)
        return ParseSummaryF5V3();
    if (family == 3 && (familyVersion == 0 || familyVersion == 3))
        return ParseSummaryF3V03();
    if (family == 3 && familyVersion == 6)
        return ParseSummaryF3V6();
    qWarning().noquote() << QStringLiteral("PRS1Chunk::ParseSummary: no summary parser for family %1 version %2")
                                .arg(family)
                                .arg(familyVersion);
    return false;
}

bool PRS1Chunk::ParseEvents()
{
    if (family == 5) {
        switch (familyVersion) {
        case 0:
            return ParseEventsF5V0();
        case 1:
            return ParseEventsF5V1();
        case 2:
            return ParseEventsF5V2();
        case 3:
            return ParseEventsF5V3();
        }
    } else if (family == 3) {
        if (familyVersion == 0 || familyVersion == 3)
            return ParseEventsF3V03();
        if (familyVersion == 6)
            return ParseEventsF3V6();
    }
    qWarning().noquote() << QStringLiteral("PRS1Chunk::ParseEvents: no event parser for family %1 version %2")
                                .arg(family)
                                .arg(familyVersion);
    return false;
}

void PRS1Chunk::noteUnexpected(const char *func, int line, const char *expr, qint64 actual, const QString &expected)
{
    const QString text = QStringLiteral("%1:%2: %3 = %4 != %5")
                             .arg(QLatin1String(func))
                             .arg(line)
                             .arg(QLatin1String(expr))
                             .arg(actual)
                             .arg(expected);
    qWarning().noquote() << QString::number(sessionid) << text;
    if (loader && loader->context())
        loader->context()->NoteUnexpectedData(text);
}

void PRS1Chunk::noteUnexpected(const char *func, int line, const char *expr, qint64 actual, qint64 expected)
{
    noteUnexpected(func, line, expr, actual, QString::number(expected));
}

void PRS1Chunk::warnRecord(const QStringList &items) const
{
    qWarning().noquote() << (QStringList{QString::number(sessionid)} + items).join(QLatin1Char(' '));
}

bool PRS1Chunk::wrongFamily(const char *func, int wantFamily, bool versionOk) const
{
    if (family == wantFamily && versionOk)
        return false;
    qWarning().noquote() << QStringLiteral("%1 called with family %2 familyVersion %3")
                                .arg(QLatin1String(func))
                                .arg(family)
                                .arg(familyVersion);
    return true;
}

int PRS1Chunk::lockValue(const char *func, int line, quint8 value)
{
    if (value & 0x7F)
        noteUnexpected(func, line, "data[pos]", value, QStringLiteral("0 or 0x80"));
    return value != 0 ? 1 : 0;
}

void PRS1Chunk::addSetting(PRS1ParsedSettingType type, int value)
{
    AddEvent(new PRS1ParsedSettingEvent(type, value));
}

void PRS1Chunk::addPressureSetting(PRS1ParsedSettingType type, int value, float gain)
{
    AddEvent(new PRS1PressureSettingEvent(type, value, gain));
}

void PRS1Chunk::addSpanEvent(PRS1ParsedEventType type, int t, const unsigned char *d)
{
    const int length = 2 * (d[0] | (d[1] << 8));
    const int start = t - (length + d[2]);
    if (type == EV_PRS1_PB)
        AddEvent(new PRS1PeriodicBreathingEvent(start, length));
    else
        AddEvent(new PRS1LargeLeakEvent(start, length));
}

bool PRS1Chunk::parseSharedSettingV3(const char *func, quint8 code, const unsigned char *values, int len)
{
    const char *const FUNC = func;
    auto checkLen = [&](int expected) { CHECK_EQ("len", len, expected); };
    const quint8 b0 = values[0];
    switch (code) {
    case 0x2c:
        checkLen(1);
        if (b0 != 0 && (b0 < 5 || b0 > 45))
            UNEXPECTED("data[pos]", b0, QStringLiteral("5-45"));
        addSetting(PRS1_SETTING_RAMP_TIME, b0);
        return true;
    case 0x2d:
        checkLen(1);
        addPressureSetting(PRS1_SETTING_RAMP_PRESSURE, b0, 0.125f);
        return true;
    case 0x35:
        checkLen(2);
        ParseHumidifierSettingV3(b0, values[1], true);
        return true;
    case 0x36:
        checkLen(1);
        addSetting(PRS1_SETTING_MASK_RESIST_LOCK, lockValue(FUNC, __LINE__, b0));
        return true;
    case 0x38:
        checkLen(1);
        if (b0 > 5)
            UNEXPECTED("data[pos]", b0, QStringLiteral("1-5"));
        addSetting(PRS1_SETTING_MASK_RESIST_SETTING, b0);
        return true;
    case 0x3c:
        checkLen(1);
        addSetting(PRS1_SETTING_SHOW_AHI, lockValue(FUNC, __LINE__, b0));
        return true;
    default:
        return false;
    }
}

void PRS1Chunk::ParseHumidifierSetting50Series(quint8 humid, bool add_setting)
{
    static const char FUNC[] = "ParseHumidifierSetting50Series";
    if (humid & 0x58)
        UNEXPECTED("humid", humid, QStringLiteral("known bits"));
    if (humid & 0x20) {
        if (family == 5) {
            if (humid != 0xA0)
                UNEXPECTED("humid", humid, qint64(160));
        } else {
            UNEXPECTED("humid & 0x20", humid & 0x20, qint64(0));
        }
    }
    const bool on = humid & 0x80;
    const int level = humid & 7;
    if (add_setting) {
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_STATUS, on ? 1 : 0));
        if (on) {
            AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_MODE, 0));
            AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_LEVEL, level));
        }
    }
    if (level > 5)
        UNEXPECTED("humidlevel", level, QStringLiteral("<= 5"));
}

// humid1: bits 0-2 level, bits 3-5 unused, bit 6 heated tube, bit 7 humidifier connected;
// humid2: bits 0-2 tube temperature, bit 3 adaptive mode, bits 4-7 unused.
void PRS1Chunk::ParseHumidifierSetting60Series(int humid1, int humid2, bool add_setting)
{
    static const char FUNC[] = "ParseHumidifierSetting60Series";
    CHECK_EQ("humid1 & ~0xC7", humid1 & ~0xC7, 0);
    CHECK_EQ("humid2 & ~0x0F", humid2 & ~0x0F, 0);
    const int level = humid1 & 7;
    const int tubeTemp = humid2 & 7;
    const bool heatedTube = humid1 & 0x40;
    if (level > 5)
        UNEXPECTED("humidlevel", level, QStringLiteral("<= 5"));
    if (tubeTemp > 5)
        UNEXPECTED("tubetemp", tubeTemp, QStringLiteral("<= 5"));
    if (!add_setting)
        return;
    AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_STATUS, (humid1 & 0x80) ? 1 : 0));
    AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_MODE, heatedTube ? 2 : (humid2 & 0x08) ? 1 : 0));
    if (heatedTube)
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HEATED_TUBE_TEMP, tubeTemp));
    else
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_LEVEL, level));
}

// byte1: bits 0-1 unused, bits 2-4 humidifier level, bits 5-6 mode (0 fixed, 1 adaptive,
// 2 heated tube), bit 7 humidifier on; byte2: bits 0-1 unused, bits 2-4 tube temperature,
// bits 5-7 tube humidity level (the level in heated-tube mode).
void PRS1Chunk::ParseHumidifierSettingV3(quint8 byte1, quint8 byte2, bool add_setting)
{
    static const char FUNC[] = "ParseHumidifierSettingV3";
    CHECK_EQ("byte1 & 3", byte1 & 3, 0);
    CHECK_EQ("byte2 & 3", byte2 & 3, 0);
    const bool on = byte1 & 0x80;
    const int mode = (byte1 >> 5) & 3;
    if (mode == 3)
        UNEXPECTED("humid", byte1, QStringLiteral("known mode"));
    const bool heatedTube = mode == 2;
    const int tubeTemp = (byte2 >> 2) & 7;
    const int level = heatedTube ? byte2 >> 5 : (byte1 >> 2) & 7;
    if (family == 5 && level > 5)
        UNEXPECTED("humidlevel", level, QStringLiteral("<= 5"));
    if (heatedTube && tubeTemp > 5)
        UNEXPECTED("tubetemp", tubeTemp, QStringLiteral("<= 5"));
    if (!add_setting)
        return;
    AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_STATUS, on ? 1 : 0));
    if (!on)
        return;
    AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_MODE, mode));
    if (heatedTube)
        AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HEATED_TUBE_TEMP, tubeTemp));
    AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HUMID_LEVEL, level));
}

void PRS1Chunk::ParseTubingTypeV3(quint8 type)
{
    static const char FUNC[] = "ParseTubingTypeV3";
    static const int diameters[] = {22, 15, 15, 12, 12};
    if (type > 4) {
        UNEXPECTED("type", type, QStringLiteral("known tubing type"));
        return;
    }
    AddEvent(new PRS1ParsedSettingEvent(PRS1_SETTING_HOSE_DIAMETER, diameters[type]));
}

bool PRS1Chunk::walkHblockSummary(const char *func, int tooShort, int wellSized, const QVector<int> &minimums,
                                  const SliceHandler &handler)
{
    const char *const FUNC = func;
    const int n = m_data.size();
    if (n <= tooShort) {
        warnRecord({QStringLiteral("summary data too short:"), QString::number(n)});
        return false;
    }
    if (n < wellSized)
        UNEXPECTED("chunk_size", n, QStringLiteral(">= %1").arg(wellSized));
    const auto *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    quint32 t = 0;
    bool ok = true;
    int pos = 0;
    while (pos < n && ok) {
        const quint8 code = data[pos];
        // A negative size would walk back and never end.
        if (!hblock.contains(code) || hblock.value(code) < 0) {
            warnRecord({QStringLiteral("missing hblock entry for"), QString::number(code)});
            ok = false;
            break;
        }
        const int size = hblock.value(code);
        if (code < minimums.size() && size < minimums[code]) {
            UNEXPECTED("size", size, qint64(minimums[code]));
            warnRecord({QStringLiteral("slice"), QString::number(code), QStringLiteral("too small"),
                        QString::number(size), QStringLiteral("<"), QString::number(minimums[code])});
            if (code != 1) {
                ok = false;
                break;
            }
        }
        if (pos + 1 + size > n) {
            warnRecord({QStringLiteral("slice"), QString::number(code), QStringLiteral("@"), QString::number(pos + 1),
                        QStringLiteral("longer than remaining chunk")});
            ok = false;
            break;
        }
        ok = handler(code, data + pos + 1, size, pos, t);
        pos += 1 + size;
    }
    duration = qint32(t);
    return ok;
}

bool PRS1Chunk::walkHblockEvents(const char *func, const QVector<int> &minimums, const EventHandler &handler)
{
    const char *const FUNC = func;
    const int n = m_data.size();
    if (n == 0) {
        qDebug().noquote() << sessionid << "Empty event data";
        return false;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(m_data.constData());
    int t = 0;
    int pos = 0;
    bool ok = true;
    while (pos < n) {
        const quint8 code = data[pos];
        // A negative size would walk back and never end.
        if (!hblock.contains(code) || hblock.value(code) < 0) {
            warnRecord({QStringLiteral("missing hblock entry for event"), QString::number(code)});
            ok = false;
            break;
        }
        const int size = hblock.value(code);
        if (code < minimums.size() && size < minimums[code]) {
            warnRecord({QStringLiteral("event"), QString::number(code), QStringLiteral("too small"),
                        QString::number(size), QStringLiteral("<"), QString::number(minimums[code])});
            ok = false;
            break;
        }
        if (pos + 1 + size > n) {
            warnRecord({QStringLiteral("event"), QString::number(code), QStringLiteral("@"), QString::number(pos + 1),
                        QStringLiteral("longer than remaining chunk")});
            ok = false;
            break;
        }
        // A record too small to hold its delta (only unknown codes can be) leaves the time alone.
        const unsigned char *body = data + pos + 1;
        if (size >= 2)
            t += body[0] | (body[1] << 8);
        if (!handler(code, body, size, pos, t)) {
            warnRecord({FormatEventBytes(t, code, body + 2, size - 2) + QStringLiteral("  @ 0x")
                        + QString::number(pos, 16).toUpper()});
            UNEXPECTED("code", code, QStringLiteral("known event code"));
            AddEvent(new PRS1UnknownDataEvent(m_data, pos, size + 1));
        }
        pos += 1 + size;
    }
    duration = t;
    return ok;
}

bool PRS1Chunk::walkSettingEntries(const unsigned char *data, int size, int (*minimum)(quint8 code),
                                   const EntryHandler &handler)
{
    int pos = 0;
    while (pos + 2 <= size) {
        const quint8 code = data[pos];
        const int len = data[pos + 1];
        const int least = minimum(code);
        if (len < least) {
            warnRecord({QStringLiteral("setting"), QString::number(code), QStringLiteral("too small"),
                        QString::number(len), QStringLiteral("<"), QString::number(least)});
            return false;
        }
        if (pos + 2 + len > size) {
            warnRecord({QStringLiteral("setting"), QString::number(code), QStringLiteral("@"), QString::number(pos + 2),
                        QStringLiteral("longer than remaining slice")});
            return false;
        }
        handler(code, data + pos + 2, len, pos);
        pos += 2 + len;
    }
    return true;
}

void PRS1Chunk::unknownSetting(const char *func, int line, const unsigned char *data, int size, quint8 code, int pos,
                               int len)
{
    noteUnexpected(func, line, "code", code, QStringLiteral("known setting"));
    qDebug().noquote() << "Unknown setting:" << QString::number(code, 16) << "in" << QString::number(sessionid, 16)
                       << "at" << QString::number(pos + 2, 16);
    AddEvent(new PRS1UnknownDataEvent(QByteArray(reinterpret_cast<const char *>(data), size), pos + 2, len));
}
