#pragma once

#include <QStringList>

class QTextDocument;

// Lines of a laid-out document that end where no line may break: words the layout split because
// their cell or panel was narrower than they are ("Detail|s", "70.00|%"), each shown with a bar
// at the break. Lays the whole document out first.
QStringList brokenWords(QTextDocument *document);
