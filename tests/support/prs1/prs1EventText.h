#pragma once

#include "DormLib/loaders/prs1/prs1ParsedEvents.h"

#include <QString>
#include <QStringList>

class LogCapture;
class PRS1Chunk;

// Compact texts of parsed events and check notes, for comparing whole lists in PRS1 tests.
namespace prs1text {

// "set <setting>=<value>", "slice <status>@<start>", "raw <hex bytes>" or
// "<type>@<start>+<duration>=<value>".
QString text(const PRS1ParsedEvent &event);
QStringList texts(const PRS1Chunk &chunk);
// The texts of the setting events only.
QStringList settings(const PRS1Chunk &chunk);

QString set(PRS1ParsedSettingType setting, int value);
QString slice(SliceStatus status, int start);
QString ev(PRS1ParsedEventType type, int start, int duration = 0, int value = 0);

// The check notes logged while log lived, each as "<func>: <expr> = <actual> != <expected>"
// (session id and check number left out).
QStringList notes(const LogCapture &log);
// The other warning lines, as logged.
QStringList warnings(const LogCapture &log);

// The columns of a parse row, after its own: bool "result", int "duration" (withDuration),
// QStringList "events", "notes" and "warnings".
void addOutcomeColumns(bool withDuration = true);
enum class Compare { AllEvents, EventsTail };
// Compares a parse's result, the chunk's duration and events and the log's notes and other
// warnings with the row; with EventsTail the row's events are the last ones of the chunk.
void compareOutcome(const PRS1Chunk &chunk, bool parsed, const LogCapture &log, Compare mode = Compare::AllEvents,
                    bool withDuration = true);

} // namespace prs1text
