#pragma once

class Profile;

// Moves the journal sessions that older versions kept as ".000" files in the journal machine's
// summaries folder into the database. Plain functions; they keep no state.
namespace Journal {

// True when such files exist and the journal machine has no session row yet.
bool NeedsMigration(Profile *profile);

// Stores every file as a session row of the journal machine, all in one transaction: the open
// DatabaseManager transaction when there is one, else one of its own that is committed only when
// every file was migrated. On any error its own transaction is rolled back, so that nothing is
// stored and the migration is offered again; in a joined transaction the false result tells the
// owner to roll back. True when there was nothing to migrate or every file was migrated.
bool MigrateToDatabase(Profile *profile);

} // namespace Journal
