#include "DormLib/profiles/fonts.h"

#include "DormLib/common/appWindow.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/profiles/preferences.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QWidget>

namespace {

QString fontKey(const QString &role, const char *field)
{
    return QStringLiteral("Fonts_") + role + QLatin1Char('_') + QLatin1String(field);
}

QString systemFontFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

} // namespace

void validateAllFonts()
{
    validateFont(QStringLiteral("Application"), 10, false, false);
    validateFont(QStringLiteral("Graph"), 10, false, false);
    validateFont(QStringLiteral("Title"), 12, true, false);
    validateFont(QStringLiteral("Big"), 35, false, false);
}

void validateFont(const QString &role, int size, bool bold, bool italic)
{
    if (installedFontFamilies.isEmpty())
        installedFontFamilies = QFontDatabase::families();
    qDebug() << "validateFont found" << installedFontFamilies.size() << "installed font families";

    if (!p_pref) {
        qWarning() << "Warning: p_pref not set in validateFont";
        return;
    }
    Preferences &pref = *p_pref;
    const QString nameKey = fontKey(role, "Name");
    const QString sizeKey = fontKey(role, "Size");
    const QString defaultFamily = systemFontFamily();

    bool keep = false;
    if (pref.contains(nameKey)) {
        const QString family = pref[nameKey].toString();
        const int storedSize = pref[sizeKey].toInt();
        if (!family.isEmpty()) {
            qDebug() << role << "Preferences font is" << family;
            keep = installedFontFamilies.contains(family, Qt::CaseSensitive);
            if (!keep) {
                qDebug() << family << storedSize << "not found, substituting" << defaultFamily << size;
                for (const QString &installed : std::as_const(installedFontFamilies))
                    qDebug() << installed;
            }
        }
    }
    if (!keep) {
        // A substituted family also takes the role's default size and style.
        pref[nameKey] = defaultFamily;
        pref[sizeKey] = size;
        pref[fontKey(role, "Bold")] = bold;
        pref[fontKey(role, "Italic")] = italic;
    }
    qDebug() << role << "font set to" << pref[nameKey].toString() << "at size" << pref[sizeKey].toInt();
}

void setApplicationFont()
{
    QMainWindow *mainWindow = appMainWindow();
    if (!mainWindow) {
        qWarning() << "Warning: mainwin not set in setApplicationFont";
        return;
    }
    qDebug() << "Application font starts out as" << QApplication::font();
    if (!p_pref) {
        qWarning() << "Warning: p_pref not set in setApplicationFont";
        return;
    }

    Preferences &pref = *p_pref;
    const QString role = QStringLiteral("Application");
    QFont font(pref[fontKey(role, "Name")].toString());
    font.setPointSize(pref[fontKey(role, "Size")].toInt());
    font.setWeight(pref[fontKey(role, "Bold")].toBool() ? QFont::Bold : QFont::Normal);
    font.setStyle(pref[fontKey(role, "Italic")].toBool() ? QFont::StyleItalic : QFont::StyleNormal);

    QApplication::setFont(font);
    mainWindow->menuBar()->setFont(font);
    mainWindow->setFont(font);

    // Widgets styled by a style sheet keep their old font until they are polished again.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (!widget->testAttribute(Qt::WA_StyleSheet))
            continue;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }

    qDebug() << "Application font set to" << font;
    qDebug() << "Application font reads back as" << QApplication::font();
    qDebug() << "system font is" << systemFontFamily();
}
