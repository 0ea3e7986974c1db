#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The read-through notes of a profile's devices (imported_files rows of the empty unit) that do not
// hold (readThroughHeld) where the devices hold the sessions heldSessions selects, a condition on
// the sessions table: a package of a part of the profile leaves them out, and a restore drops
// them, so that no package hides what it lacks of a file from the next import of that file. The
// notes of a file go together, on every device. With unitHeld, also every note of a device none
// of whose noted files gave a unit held: a package with the notes and none of their sessions
// (made by hand) tells nothing they can be checked against, while a card's file that gives no
// session of its own (its settings) is noted beside those that do. False when the rows cannot be
// read.
bool readThroughNotesNotHeld(qint64 profileId, const QString &heldSessions, bool unitHeld, QList<qint64> &ids);
