#include "support/reimportCase.h"

#include "support/logCapture.h"
#include "support/storedTables.h"

#include "DormLib/import/machineLoader.h"

ReimportCase::ReimportCase(LoaderMaker makeLoader) : m_makeLoader(std::move(makeLoader)) { }

bool ReimportCase::restart()
{
    // The old profile goes first: one database is open at a time.
    close();
    m_import = std::make_unique<LoaderImportFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    return m_import->open(m_makeLoader()) && m_dir->isValid();
}

void ReimportCase::close()
{
    m_import.reset();
    m_dir.reset();
}

void ReimportCase::keepAsClean()
{
    m_clean = storedtables::imported();
}

QString ReimportCase::differenceFromClean() const
{
    return storedtables::difference(m_clean, storedtables::imported(), 20);
}

bool ReimportCase::warnsAbout(const LogCapture &log, const QString &loaderClass, const QString &path)
{
    for (const QString &line : log.texts(QtWarningMsg)) {
        if (line.startsWith(loaderClass + QStringLiteral("::")) && line.contains(path))
            return true;
    }
    return false;
}
