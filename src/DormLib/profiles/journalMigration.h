#pragma once

class Machine;
class Profile;
class QString;
class Session;

// Moves the journal sessions that older versions kept as ".000" files in the journal machine's
// summaries folder into the database. Plain functions; they keep no state.
namespace Journal {

// The session of the legacy journal file folder/name for the journal machine, not stored; null
// when the file cannot be used, logged as a warning of caller.
Session *readLegacyFile(Machine *journal, const QString &folder, const QString &name, const char *caller);

// True when such files exist and the journal machine has no session row yet.
bool NeedsMigration(Profile *profile);

// Stores every file as a session row of the journal machine, all in one transaction: the open
// DatabaseManager transaction when there is one, else one of its own that is committed only when
// every file was migrated. On any error its own transaction is rolled back, so that nothing is
// stored and the migration is offered again; in a joined transaction the false result tells the
// owner to roll back. True when there was nothing to migrate or every file was migrated.
bool MigrateToDatabase(Profile *profile);

} // namespace Journal
