#include "support/damagedDatabase.h"

#include "DormLib/database/databaseManager.h"
#include "support/testDatabase.h"

#include <QFile>

bool damageDatabase(TestDatabase &db)
{
    DatabaseManager &manager = DatabaseManager::instance();
    if (!db.exec(QStringLiteral("CREATE TABLE bulk (id INTEGER PRIMARY KEY, v TEXT)")) || !manager.transaction())
        return false;
    for (int i = 0; i < 2000; ++i) {
        if (!db.exec(QStringLiteral("INSERT INTO bulk (v) VALUES (?)"), {QString(100, QLatin1Char('x'))}))
            return false;
    }
    if (!manager.commit())
        return false;
    const int pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toInt();
    const int pageCount = db.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    db.close();
    QFile file(db.path());
    const qint64 page = pageCount - 10;
    return page > 1 && file.open(QIODevice::ReadWrite) && file.seek((page - 1) * pageSize + 1000)
        && file.write(QByteArray(200, char(0xff))) == 200 && file.seek(page * pageSize)
        && file.write(QByteArray(8, '\0')) == 8;
}
