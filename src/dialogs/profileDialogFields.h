#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class QComboBox;
class QDateEdit;

// A date edit for a range end: the locale's short format with four-digit years, a calendar popup
// with weekends drawn like other days, the day section current; starts disabled.
void setupRangeDateEdit(QDateEdit *edit);

// Fills combo with the active profiles' names and ids with their row ids, index for index. The
// open profile is selected, else the profile selectedProfileName names (when given), else none.
void fillProfileCombo(QComboBox *combo, QList<qint64> &ids, const std::function<QString()> &selectedProfileName);
