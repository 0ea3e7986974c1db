#include "DormLib/profiles/preferences.h"

#include "DormLib/profiles/dataFolder.h"

Preferences *p_pref = nullptr;

Preferences::Preferences()
    : p_name(QStringLiteral("Preferences"))
    , p_path(GetAppData())
{
}

Preferences::Preferences(const QString &name, const QString &filename)
{
    const QString xml = QStringLiteral(".xml");
    p_name = name.endsWith(xml) ? name.section(QLatin1Char('.'), 0, 0) : name;
    if (!filename.isEmpty()) {
        p_filename = filename.contains(QLatin1Char('/')) ? filename : GetAppData() + QLatin1Char('/') + filename;
        if (!p_filename.endsWith(xml))
            p_filename += xml;
    } else {
        p_filename = GetAppData() + QLatin1Char('/') + p_name + xml;
    }
}

Preferences::~Preferences() = default;
