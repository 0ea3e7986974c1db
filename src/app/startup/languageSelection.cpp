#include "app/startup/languageSelection.h"

#include "DormLib/common/appInfo.h"
#include "DormLib/common/prompts.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QVBoxLayout>

const QString DefaultLanguage = QStringLiteral("en_US");
const QString LanguageSettingKey = QStringLiteral("Settings/Language");

namespace {

const QString kBuiltInFolder = QStringLiteral(":/translations");
const QString kQtPrefix = QStringLiteral("quilm_qt");

// Kept for the life of the process.
QMap<QString, QString> languageNames;

void fillLanguageNames()
{
    static const char *const kNames[][2] = {
        {"af", "Afrikaans"},
        {"ar", "عربي (Arabic)"},
        {"bg", "български (Bulgarian)"},
        {"da", "Dansk"},
        {"de", "Deutsch"},
        {"el", "Ελληνικά (Greek)"},
        {"en_UK", "English (UK)"},
        {"es", "Español"},
        {"es_MX", "Español (Mexico)"},
        {"fi", "Suomen kieli"},
        {"fil", "Filipino"},
        {"fr", "Français"},
        {"he", "עברית (Hebrew)"},
        {"hu", "Magyar"},
        {"it", "Italiano"},
        {"ja", "日本語 (Japanese)"},
        {"ko", "한국어 (Korean)"},
        {"nl", "Nederlands"},
        {"no", "Norsk"},
        {"pl", "Polski"},
        {"pt", "Português"},
        {"pt_BR", "Português (Brazil)"},
        {"ro", "Românește"},
        {"ru", "русский (Russian)"},
        {"th", "ภาษาไทย (Thai)"},
        {"tr", "Türkçe"},
        {"uk", "українська (Ukrainian)"},
        {"zh_CN", "华语简体字 - 中国 (Chinese Simpl)"},
        {"zh_TW", "華語正體字 - 臺灣 (Chinese Trad)"},
        {"en_US", "English (US)"},
    };
    for (const auto &row : kNames)
        languageNames.insert(QString::fromUtf8(row[0]), QString::fromUtf8(row[1]));
}

QStringList translationFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
}

// The code the user picks; the current entry when the dialog closes, however it closes.
QString chooseLanguage(const QMap<QString, QString> &languageFiles)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, QStringLiteral("Language"), QStringLiteral("Choose a language"),
                               DefaultLanguage);
        return DefaultLanguage;
    }
    QDialog dialog(nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont font = dialog.font();
    font.setPointSize(12);
    dialog.setFont(font);
    dialog.setWindowTitle(QStringLiteral("Language / Taal / Sprache / Langue / 语言 / ... "));

    auto *outer = new QHBoxLayout(&dialog);
    outer->setContentsMargins(6, 6, 6, 6);
    auto *left = new QVBoxLayout;
    auto *logo = new QLabel(&dialog);
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/logo-lg.png")));
    left->addWidget(logo);
    outer->addLayout(left);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(6, 6, 6, 6);
    right->setSpacing(6);
    auto *list = new QListWidget(&dialog);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    right->addWidget(list, 1);
    auto *go = new QPushButton(QStringLiteral("->"), &dialog);
    right->addWidget(go);
    outer->addLayout(right);

    for (auto it = languageNames.cbegin(); it != languageNames.cend(); ++it) {
        if (languageFiles.value(it.key()).isEmpty())
            continue;
        auto *item = new QListWidgetItem(it.value(), list);
        item->setData(Qt::UserRole, it.key());
        if (it.key() == DefaultLanguage)
            list->setCurrentItem(item);
    }
    list->sortItems(Qt::AscendingOrder);

    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(go, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.raise();
    dialog.exec();
    const QListWidgetItem *current = list->currentItem();
    return current ? current->data(Qt::UserRole).toString() : DefaultLanguage;
}

} // namespace

QStringList qtTranslationCandidates(const QString &language)
{
    QStringList candidates{language};
    QString base;
    if (language.contains(QLatin1Char('_')))
        base = language.section(QLatin1Char('_'), 0, 0);
    else if (language.size() > 2)
        base = language.left(2);
    else
        base = language;
    if (base != language)
        candidates << base;
    return candidates;
}

void initTranslations(bool batch)
{
    languageNames.clear();
    fillLanguageNames();
    QMap<QString, QString> languageFiles{{DefaultLanguage, QStringLiteral("English (US).en_US.qm")}};
    QMap<QString, QString> languageFolders;
    QStringList builtIn{DefaultLanguage};

    const QString stored = QSettings().value(LanguageSettingKey).toString();

    const QStringList builtInFiles = translationFiles(kBuiltInFolder);
    qDebug() << "number of built-in *.qm files" << builtInFiles.size();
    for (const QString &file : builtInFiles) {
        if (file.startsWith(kQtPrefix))
            continue;
        const QString code = file.section(QLatin1Char('.'), 1, 1);
        if (!languageNames.contains(code))
            languageNames.insert(code, file.section(QLatin1Char('.'), 0, 0));
        builtIn << code;
        languageFiles[code] = file;
        languageFolders[code] = kBuiltInFolder;
    }
    builtIn.sort();
    qDebug() << "Inbuilt Translations:" << builtIn.join(QStringLiteral(", "));

    const QString external = appResourcePath() + QStringLiteral("/Translations");
    const QStringList externalFiles = translationFiles(external);
    qDebug() << "number of external *.qm files" << externalFiles.size();
    QStringList overridden;
    QStringList extra;
    int externalCount = 0;
    for (const QString &file : externalFiles) {
        if (file.startsWith(kQtPrefix))
            continue;
        const QString code = file.section(QLatin1Char('.'), 1, 1);
        if (!languageNames.contains(code))
            languageNames.insert(code, file.section(QLatin1Char('.'), 0, 0));
        (builtIn.contains(code) ? overridden : extra) << code;
        languageFiles[code] = file;
        languageFolders[code] = external;
        ++externalCount;
    }
    overridden.sort();
    extra.sort();
    qDebug() << "Number of external translations is" << externalCount;
    if (!overridden.isEmpty())
        qDebug() << "Overridden Tranlsations:" << overridden.join(QStringLiteral(", "));
    if (!extra.isEmpty())
        qDebug() << "Extra Translations:" << extra.join(QStringLiteral(", "));

    QString language;
    if (!stored.isEmpty() && languageNames.contains(stored)) {
        language = stored;
    } else if (batch || !Prompts::isInteractive()) {
        // Nothing stored, so the chooser comes at the next start that has a person in front of it.
        language = DefaultLanguage;
    } else {
        language = chooseLanguage(languageFiles);
        QSettings().setValue(LanguageSettingKey, language);
    }

    if (language == DefaultLanguage) {
        qDebug() << "Using default language" << language;
        return;
    }

    const QString name = languageNames.value(language);
    const QString file = languageFiles.value(language);
    const QString folder = languageFolders.value(language);

    // Both translators stay installed until the program ends.
    auto *qtTranslator = new QTranslator(qApp);
    bool qtLoaded = false;
    for (const QString &candidate : qtTranslationCandidates(language)) {
        const QString qtFile = QStringLiteral("quilm_qt_") + candidate + QStringLiteral(".qm");
        qDebug() << "Loading" << name << "QT translation" << qtFile << "from" << folder;
        if (qtTranslator->load(qtFile, folder)) {
            qtLoaded = true;
            break;
        }
    }
    if (!qtLoaded)
        qWarning() << "Could not load QT translation for" << language << "reverting to english :(";
    QCoreApplication::installTranslator(qtTranslator);

    qDebug() << "Loading" << name << "Quilm translation" << file << "from" << folder;
    auto *translator = new QTranslator(qApp);
    if (!file.isEmpty() && !translator->load(file, folder))
        qWarning() << "Could not load Quilm translation" << file << "reverting to english :(";
    QCoreApplication::installTranslator(translator);

    const QString tag = translator->language().isEmpty() ? language : translator->language();
    QLocale::setDefault(QLocale(tag));
    qDebug() << "Default locale set to" << QLocale().name() << "from" << tag;
}

QString currentLanguage()
{
    return QSettings().value(LanguageSettingKey).toString();
}

QFileDialog::Options fileDialogOptionsFor(const QString &language, const QStringList &uiLanguages)
{
    const QString wanted = language.left(2);
    if (!wanted.isEmpty()) {
        for (const QString &tag : uiLanguages) {
            if (tag.left(2) == wanted)
                return QFileDialog::Options();
        }
    }
    return QFileDialog::DontUseNativeDialog;
}

QFileDialog::Options fileDialogOptions()
{
    return fileDialogOptionsFor(currentLanguage(), QLocale::system().uiLanguages());
}
