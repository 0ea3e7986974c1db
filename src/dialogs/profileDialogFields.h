#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QComboBox;
class QDate;
class QDateEdit;
class QGroupBox;
class QWidget;

// A date edit for a range end: the locale's short format with four-digit years, a calendar popup
// with weekends drawn like other days, the day section current; starts disabled.
void setupRangeDateEdit(QDateEdit *edit);

// The "Date Range" group of the backup and share dialogs: a range combo holding presets and the
// from and to date edits below it, their texts translated in context. The widgets go to range,
// from and to.
QGroupBox *makeDateRangeGroup(QWidget *parent, const char *context, const QStringList &presets, QComboBox *&range,
                              QDateEdit *&from, QDateEdit *&to);

// False, with the user told why in a box, when no profile can take the name (Profiles::nameRefusal).
bool profileNameUsable(QWidget *parent, const QString &name);

// Fills combo with the active profiles' names and ids with their row ids, index for index. The
// open profile is selected, else the profile selectedProfileName names (when given), else none.
void fillProfileCombo(QComboBox *combo, QList<qint64> &ids, const std::function<QString()> &selectedProfileName);

// The day of the profile's first ("MIN") or last ("MAX") session, days split at noon (a session
// before noon counts for the day before); today when there is none or the query fails.
QDate profileSessionDay(qint64 profileId, const char *aggregate);

// Asks, in a modal dialog titled title, for a tick on checkText before Continue may be pressed:
// heading (rich text) above text (plain). True when Continue was pressed; false, logged, when
// nobody is there to answer.
bool confirmUnderstood(QWidget *parent, const QString &title, const QString &heading, const QString &text,
                       const QString &checkText);

// The first day of the preset range ("Most Recent Day", "Last Week" ... "Last Year", compared
// translated in context) that ends on last; invalid for any other text.
QDate rangePresetFirstDay(const char *context, const QString &preset, const QDate &last);

// Asks for an output folder, starting at current or else the documents folder; empty when none
// was chosen or nobody is there to answer (logged).
QString chooseOutputFolder(QWidget *parent, const QString &title, const QString &current,
                           QFileDialog::Options options);
