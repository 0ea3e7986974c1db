#include "support/prs1/prs1EventText.h"

#include "DormLib/loaders/prs1/prs1Chunk.h"
#include "support/logCapture.h"

#include <QRegularExpression>
#include <QtTest>

namespace prs1text {

QString text(const PRS1ParsedEvent &event)
{
    if (auto *setting = dynamic_cast<const PRS1ParsedSettingEvent *>(&event))
        return set(PRS1ParsedSettingType(setting->m_setting), setting->m_value);
    if (event.m_type == EV_PRS1_SLICE)
        return slice(SliceStatus(event.m_value), event.m_start);
    if (auto *raw = dynamic_cast<const PRS1UnknownDataEvent *>(&event))
        return QStringLiteral("raw ") + QString::fromLatin1(raw->m_data.toHex(' '));
    return ev(PRS1ParsedEventType(event.m_type), event.m_start, event.m_duration, event.m_value);
}

QStringList texts(const PRS1Chunk &chunk)
{
    QStringList out;
    for (const auto &event : chunk.events())
        out << text(*event);
    return out;
}

QStringList settings(const PRS1Chunk &chunk)
{
    QStringList out;
    for (const auto &event : chunk.events())
        if (event->m_type == EV_PRS1_SETTING)
            out << text(*event);
    return out;
}

QString set(PRS1ParsedSettingType setting, int value)
{
    return QStringLiteral("set %1=%2").arg(setting).arg(value);
}

QString slice(SliceStatus status, int start)
{
    return QStringLiteral("slice %1@%2").arg(status).arg(start);
}

QString ev(PRS1ParsedEventType type, int start, int duration, int value)
{
    return QStringLiteral("%1@%2+%3=%4").arg(type).arg(start).arg(duration).arg(value);
}

namespace {

const QRegularExpression &notePattern()
{
    static const QRegularExpression note(QStringLiteral("^\\d+ (\\w+):\\d+: (.* = .* != .*)$"));
    return note;
}

} // namespace

QStringList notes(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.texts(QtWarningMsg)) {
        const auto match = notePattern().match(line);
        if (match.hasMatch())
            out << match.captured(1) + QStringLiteral(": ") + match.captured(2);
    }
    return out;
}

QStringList warnings(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.texts(QtWarningMsg))
        if (!notePattern().match(line).hasMatch())
            out << line;
    return out;
}

void addOutcomeColumns(bool withDuration)
{
    QTest::addColumn<bool>("result");
    if (withDuration)
        QTest::addColumn<int>("duration");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("warnings");
}

void compareOutcome(const PRS1Chunk &chunk, bool parsed, const LogCapture &log, Compare mode, bool withDuration)
{
    QFETCH(bool, result);
    QCOMPARE(parsed, result);
    if (withDuration) {
        QFETCH(int, duration);
        QCOMPARE(chunk.duration, duration);
    }
    QFETCH(QStringList, events);
    const QStringList all = texts(chunk);
    QCOMPARE(mode == Compare::EventsTail ? all.mid(all.size() - events.size()) : all, events);
    QFETCH(QStringList, notes);
    QCOMPARE(prs1text::notes(log), notes);
    QFETCH(QStringList, warnings);
    QCOMPARE(prs1text::warnings(log), warnings);
}

} // namespace prs1text
