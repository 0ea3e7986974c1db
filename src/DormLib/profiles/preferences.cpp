#include "DormLib/profiles/preferences.h"

#include "DormLib/profiles/dataFolder.h"

#include <QRegularExpression>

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

QString Preferences::Expand(const QString &text) const
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    QString result;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(from, match.capturedStart() - from);
        const QString key = match.captured(1);
        if (key == QLatin1String("home"))
            result += GetAppData();
        else if (key == QLatin1String("user"))
            result += GetUserName();
        else if (key == QLatin1String("sep"))
            result += QLatin1Char('/');
        else
            result += value(key).toString();
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}
