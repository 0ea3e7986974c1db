#include "graphs/graphGlobals.h"

#include "DormLib/profiles/preferences.h"

#include <QFont>
#include <QVariant>

#include <algorithm>

QFont *graphFont = nullptr;
QFont *titleFont = nullptr;
QFont *bigFont = nullptr;
bool graphGlobalsReady = false;

namespace {

struct FontDefaults
{
    const char *role;
    const char *family;
    int size;
    bool bold;
    bool italic;
};

QString fontKey(const char *role, const char *part)
{
    return QStringLiteral("Fonts_%1_%2").arg(QLatin1String(role), QLatin1String(part));
}

// A missing key reads as an empty value, so an incomplete group still makes a font.
QVariant storedValue(const QString &key)
{
    return p_pref ? p_pref->value(key) : QVariant();
}

QFont *makeFont(const FontDefaults &group)
{
    if (p_pref && !p_pref->contains(fontKey(group.role, "Name"))) {
        (*p_pref)[fontKey(group.role, "Name")] = QString::fromLatin1(group.family);
        (*p_pref)[fontKey(group.role, "Size")] = group.size;
        (*p_pref)[fontKey(group.role, "Bold")] = group.bold;
        (*p_pref)[fontKey(group.role, "Italic")] = group.italic;
    }
    // An empty name or size takes the group's own: an empty family is whatever font the system
    // lists first (a maths font on some), and size 0 no size at all.
    QString family = storedValue(fontKey(group.role, "Name")).toString();
    if (family.isEmpty())
        family = QString::fromLatin1(group.family);
    int size = storedValue(fontKey(group.role, "Size")).toInt();
    if (size <= 0)
        size = group.size;
    auto *font = new QFont(family, size,
                           storedValue(fontKey(group.role, "Bold")).toBool() ? QFont::Bold : QFont::Normal,
                           storedValue(fontKey(group.role, "Italic")).toBool());
    font->setStyleHint(QFont::AnyStyle, QFont::PreferDefault);
    return font;
}

} // namespace

bool initGraphGlobals()
{
    if (graphGlobalsReady)
        return true;
    graphFont = makeFont({"Graph", "Sans Serif", 10, false, false});
    titleFont = makeFont({"Title", "Sans Serif", 12, true, false});
    bigFont = makeFont({"Big", "Serif", 35, false, false});
    graphGlobalsReady = true;
    return true;
}

void destroyGraphGlobals()
{
    if (!graphGlobalsReady)
        return;
    delete graphFont;
    graphFont = nullptr;
    delete bigFont;
    bigFont = nullptr;
    delete titleFont;
    titleFont = nullptr;
    graphGlobalsReady = false;
}

double colorLuminance(const QColor &color)
{
    return 0.299 * color.redF() + 0.587 * color.greenF() + 0.114 * color.blueF();
}

QColor brightenColor(QColor color, float factor)
{
    const auto scale = [factor](int component) {
        return std::min(255, int(float(std::max(component, 64)) * factor));
    };
    return QColor(scale(color.red()), scale(color.green()), scale(color.blue()), 255);
}

float catmullRomSpline(float p0, float p1, float p2, float p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5F * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3);
}
