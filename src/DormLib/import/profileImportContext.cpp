#include "DormLib/import/profileImportContext.h"

#include "DormLib/import/importStore.h"
#include "DormLib/model/machine.h"
#include "DormLib/profiles/importSettings.h"
#include "DormLib/profiles/profile.h"

#include <QDebug>

ProfileImportContext::ProfileImportContext(Profile *profile) : m_profile(profile) {}

bool ProfileImportContext::IgnoreOlderSessions()
{
    return m_profile && m_profile->session->ignoreOlderSessions();
}

QDateTime ProfileImportContext::IgnoreOlderSessionsDate()
{
    return m_profile ? m_profile->session->ignoreOlderSessionsDate() : QDateTime();
}

Machine *ProfileImportContext::CreateMachineFromInfo(const MachineInfo &info)
{
    if (m_machine)
        qWarning() << "ProfileImportContext::CreateMachineFromInfo called more than once for this context!";
    m_machineInfo = info;
    m_machine = ImportStore::findOrCreateMachine(m_profile, info);
    if (!m_machine || m_machine->m_databaseId > 0)
        return m_machine;
    if (m_machine->SaveToDatabase()) {
        qDebug() << "ProfileImportContext::CreateMachineFromInfo() - Saved machine" << m_machine->loaderName()
                 << m_machine->serial() << "to database with ID" << m_machine->m_databaseId;
    } else {
        qWarning() << "ProfileImportContext::CreateMachineFromInfo() - Failed to save machine to database";
    }
    return m_machine;
}
