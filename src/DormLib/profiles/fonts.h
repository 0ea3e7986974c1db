#pragma once

#include <QString>

// The four user-chosen fonts ("Application", "Graph", "Title", "Big"), each kept in p_pref as
// "Fonts_<role>_Name", "_Size", "_Bold" and "_Italic".

// Validates every role with its default size and style.
void validateAllFonts();
// Keeps the role's stored values when its family is installed; otherwise stores the system's general font
// family with the given size and style.
void validateFont(const QString &role, int size, bool bold, bool italic);
// Applies the "Application" font to the application, the main window and its menu bar.
void setApplicationFont();
