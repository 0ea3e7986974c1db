#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

// The language of the untranslated texts; choosing it installs no translation.
extern const QString DefaultLanguage;
// The QSettings key of the chosen language code.
extern const QString LanguageSettingKey;

// Finds the translation files, asks for a language when none valid is stored (never in batch mode or
// without a person to answer), installs the Qt and Quilm translators and sets the default locale.
void initTranslations(bool batch);
// The stored language code, read anew each time; empty when none is stored.
QString currentLanguage();
// The options every file and folder dialog passes: the native dialog only when the program's
// language is one of the system's interface languages, as a native dialog cannot be translated.
QFileDialog::Options fileDialogOptions();

// The decision of fileDialogOptions for a language and the system's interface language tags.
QFileDialog::Options fileDialogOptionsFor(const QString &language, const QStringList &uiLanguages);
// The codes whose "quilm_qt_<code>.qm" is tried for a language, in order.
QStringList qtTranslationCandidates(const QString &language);
