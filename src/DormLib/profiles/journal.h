#pragma once

#include <functional>

class Machine;
class Profile;
class QDate;
class QDomElement;
class QString;
class Session;

// The journal is a machine of type MT_JOURNAL; the entries of a date live in the settings of one
// journal session (notes, weight, BMI, feelings, bookmarks, time of the last change). Everything
// here works on the open profile (p_profile) on the GUI thread.

// The profile's journal machine, or null when it has none.
Machine *journalMachine(const Profile *profile);

// The journal session of date, created (with the journal machine when needed) when missing. Not
// stored: the caller stores it once an entry changes. Null when it cannot be filed.
Session *GetOrCreateJournalSession(const QDate &date);

// The plain text of HTML notes, white space simplified.
QString convertHtmlToPlainText(const QString &html);

// Writes the journal of the open profile as XML and tells the user how many days were written.
// False, logged, when the file cannot be written; an existing file is then left as it was.
bool ExportJournal(const QString &filename);

// Merges every day element of the file dated within the profile's data (and not after today)
// into its journal session, and takes the user's height from the file when the profile has none.
// False when the file is unreadable, holds no day element, or a restored day could not be stored.
bool ImportJournal(const QString &filename);

// Merges one day element into the journal session of date and stores the session when anything
// changed. False when no session could be obtained or the changed session could not be stored
// (it then stays marked as changed).
bool RestoreDay(const QDomElement &dayElement, const QDate &date);

// Runs work inside the open DatabaseManager transaction, or else inside one of its own that is
// committed only when work succeeds and rolled back otherwise. A false result from a joined
// transaction is for its owner to roll back.
bool runInJournalTransaction(const std::function<bool()> &work);
