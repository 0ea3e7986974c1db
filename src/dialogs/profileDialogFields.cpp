#include "dialogs/profileDialogFields.h"

#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "dialogs/newProfile.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLocale>
#include <QTextCharFormat>

void setupRangeDateEdit(QDateEdit *edit)
{
    edit->setDisplayFormat(NewProfile::dateFormat(QLocale::system().dateFormat(QLocale::ShortFormat)));
    edit->setCalendarPopup(true);
    edit->setEnabled(false);
    edit->setCurrentSection(QDateTimeEdit::DaySection);
    QCalendarWidget *calendar = edit->calendarWidget();
    QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QBrush(Qt::black));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
}

void fillProfileCombo(QComboBox *combo, QList<qint64> &ids, const std::function<QString()> &selectedProfileName)
{
    combo->clear();
    ids.clear();
    QString name;
    if (p_profile && p_profile->user)
        name = p_profile->user->userName();
    else if (selectedProfileName)
        name = selectedProfileName();
    int current = -1;
    for (const ProfileRecord &record : ProfileRepository().findActive()) {
        ids.append(record.id);
        combo->addItem(record.username);
        if (!name.isEmpty() && record.username == name)
            current = combo->count() - 1;
    }
    combo->setCurrentIndex(current);
}
