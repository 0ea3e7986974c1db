#include "support/loaderImportFixture.h"

#include "support/storedProfile.h"
#include "support/testDatabase.h"

#include "DormLib/database/databaseManager.h"
#include "DormLib/import/machineLoader.h"
#include "DormLib/profiles/profile.h"

#include <QSqlQuery>
#include <QSqlRecord>

LoaderImportFixture::LoaderImportFixture() = default;

LoaderImportFixture::~LoaderImportFixture()
{
    if (m_stored && DatabaseManager::instance().isInTransaction())
        DatabaseManager::instance().rollback();
    m_loader.reset();
    m_stored.reset();
}

bool LoaderImportFixture::open(std::unique_ptr<MachineLoader> loader)
{
    m_loader = std::move(loader);
    m_stored = std::make_unique<StoredProfile>();
    if (!m_stored->open())
        return false;
    profile()->setDatabaseId(m_stored->profileRow());
    return true;
}

int LoaderImportFixture::import(const QString &path)
{
    auto &manager = DatabaseManager::instance();
    if (!manager.transaction())
        return -100;
    const int result = m_loader->Open(path);
    if (result >= 0)
        manager.commit();
    else
        manager.rollback();
    m_loader->finishRun(result >= 0);
    return result;
}

Profile *LoaderImportFixture::profile() const
{
    return m_stored->profile();
}

TestDatabase &LoaderImportFixture::db() const
{
    return m_stored->db();
}

FilingProfile &LoaderImportFixture::filing() const
{
    return m_stored->filing();
}

void LoaderImportFixture::setLoader(std::unique_ptr<MachineLoader> loader)
{
    m_loader = std::move(loader);
}

Machine *LoaderImportFixture::machine(const QString &serial) const
{
    return profile()->lookupMachine(serial, m_loader->loaderName());
}

int LoaderImportFixture::scalar(const QString &sql) const
{
    return db().scalar(sql).toInt();
}

int LoaderImportFixture::eventCount(qint64 sessionId, int channel) const
{
    return scalar(QStringLiteral("SELECT COALESCE(SUM(e.count), 0) FROM event_lists e JOIN sessions s ON "
                                 "s.id = e.session_id WHERE s.session_id = %1 AND e.channel_id = %2")
                      .arg(sessionId)
                      .arg(channel));
}

QStringList queryRows(const QString &sql)
{
    QSqlQuery q(DatabaseManager::instance().database());
    if (!q.exec(sql))
        return {QStringLiteral("error: ") + sql};
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}
