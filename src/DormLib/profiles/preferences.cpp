#include "DormLib/profiles/preferences.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/displayStrings.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTime>

#include <cstdlib>

Preferences *p_pref = nullptr;

namespace {
const QString kXml = QStringLiteral(".xml");
const QString kAppStoreName = QStringLiteral("Preferences");
const QString kProfileStoreName = QStringLiteral("Profile");
const QString kCategory = QStringLiteral("general");
const QString kRootName = QStringLiteral("Quilm");
const QString kPredecessorRoot = QStringLiteral("Drowsel");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

// Deeper than any real chain of keys; only a runaway expansion gets here.
constexpr int kMaxExpandDepth = 16;

bool parseBool(const QString &text, bool *ok)
{
    const QString word = text.toLower();
    *ok = true;
    if (word == QLatin1String("true") || word == QLatin1String("on") || word == QLatin1String("yes"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("off") || word == QLatin1String("no"))
        return false;
    return text.toInt(ok, 10) != 0;
}

QString xmlText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QTime:
        return value.toTime().toString(kTimeFormat);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(kDateTimeFormat);
    default:
        return value.toString();
    }
}

// Ends a transaction begun on the connection: commits after writes that all succeeded, else (or
// when the commit itself fails) rolls back. error gets the commit's failure, empty otherwise.
bool commitOrRollBack(QSqlDatabase &db, bool writesOk, QString *error)
{
    if (writesOk && db.commit())
        return true;
    *error = writesOk ? db.lastError().text() : QString();
    db.rollback();
    return false;
}
} // namespace

Preferences::Preferences()
    : p_name(kAppStoreName)
    , p_path(GetAppData())
{
}

Preferences::Preferences(const QString &name, const QString &filename)
{
    p_name = name.endsWith(kXml) ? name.section(QLatin1Char('.'), 0, 0) : name;
    if (!filename.isEmpty()) {
        p_filename = filename.contains(QLatin1Char('/')) ? filename : GetAppData() + QLatin1Char('/') + filename;
        if (!p_filename.endsWith(kXml))
            p_filename += kXml;
    } else {
        p_filename = GetAppData() + QLatin1Char('/') + p_name + kXml;
    }
}

Preferences::~Preferences() = default;

bool Preferences::inDataFolder() const
{
    // A folder boundary, so that a sibling such as "<data folder>-old" is not taken for it.
    const QString home = GetAppData();
    return p_filename.startsWith(home + QLatin1Char('/')) || p_filename == home;
}

bool Preferences::usesDatabase() const
{
    return p_name == kAppStoreName && DatabaseManager::instance().isInitialized() && inDataFolder();
}

bool Preferences::Open(const QString &filename)
{
    if (!filename.isEmpty())
        p_filename = filename;

    if (usesDatabase()) {
        const QList<AppPreferenceRecord> rows = AppPreferencesRepository().loadAll();
        if (!rows.isEmpty()) {
            p_preferences.clear();
            for (const AppPreferenceRecord &row : rows) {
                if (row.data_type != QLatin1String("blob"))
                    p_preferences.insert(row.key, AppPreferencesRepository::stringToVariant(row.value, row.data_type));
            }
            return true;
        }
    }
    return openFromXml();
}

bool Preferences::openFromXml()
{
    QFile file(p_filename);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file is the usual first start: nothing to say.
        if (file.error() != QFileDevice::OpenError)
            qWarning() << "Preferences::Open(): Could not open preferences file for reading, error code"
                       << file.error() << file.errorString();
        return false;
    }

    QDomDocument doc(p_name);
    if (!doc.setContent(&file)) {
        qWarning() << "Preferences::Open(): Invalid XML Content in" << p_filename;
        return false;
    }
    file.close();

    const QDomElement root = doc.documentElement();
    if (root.nodeName() == kPredecessorRoot) {
        messageBoxWarning(nullptr, txtTitleError,
                          QCoreApplication::translate("Preferences", "Using ") + p_filename
                              + QCoreApplication::translate("Preferences", ", found Drowsel -\n")
                              + QCoreApplication::translate("Preferences", "You must run the Quilm Migration Tool"),
                          QMessageBox::Ok, QMessageBox::Ok);
        std::exit(1);
    }
    if (root.nodeName() != kRootName)
        return false;

    const QDomElement store = root.firstChildElement();
    if (store.nodeName() != p_name)
        return false;

    readValues(store);
    if (p_name == kProfileStoreName)
        extractMachines(store);
    if (usesDatabase())
        seedDatabase();
    return true;
}

void Preferences::readValues(const QDomElement &store)
{
    p_preferences.clear();
    for (QDomNode node = store.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        const QString key = element.tagName();
        const QString type = element.attribute(QStringLiteral("type")).toLower();
        const QString text = element.text();

        bool ok = true;
        QVariant value;
        if (type == QLatin1String("double")) {
            value = text.toDouble(&ok);
        } else if (type == QLatin1String("qlonglong")) {
            value = text.toLongLong(&ok, 10);
        } else if (type == QLatin1String("int")) {
            value = text.toInt(&ok, 10);
        } else if (type == QLatin1String("bool")) {
            value = parseBool(text, &ok);
        } else if (type == QLatin1String("qdatetime")) {
            const QDateTime dateTime = QDateTime::fromString(text, kDateTimeFormat);
            if (!dateTime.isValid()) {
                qWarning() << "Preferences::Open(): XML Error: Invalid DateTime record" << key << text;
                continue;
            }
            value = dateTime;
        } else if (type == QLatin1String("qtime")) {
            const QTime time = QTime::fromString(text, kTimeFormat);
            if (!time.isValid()) {
                qWarning() << "Preferences::Open(): XML Error: Invalid Time record" << key << text;
                continue;
            }
            value = time;
        } else {
            value = text;
        }
        if (!ok) {
            qDebug() << "Preferences::Open(): XML Error:" << key << "=" << text << "??";
            continue;
        }
        p_preferences[key] = value;
    }
}

void Preferences::extractMachines(const QDomElement &store) const
{
    // Older profile files carry the machine list beside the values; it moves to its own file.
    const QDomElement machines = store.nextSiblingElement();
    if (machines.isNull() || machines.tagName().toLower() != QLatin1String("machines") || p_path.isEmpty())
        return;

    QDomDocument doc(QStringLiteral("Machines"));
    doc.appendChild(doc.importNode(machines, true));
    const QString path = p_path + QStringLiteral("/machines.xml");
    if (QFile::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning() << "Preferences::Open(): Could not open" << path << "for writing, error code" << file.error()
                   << file.errorString();
        return;
    }
    file.write(doc.toString(1).toUtf8());
}

bool Preferences::seedDatabase()
{
    DatabaseManager &manager = DatabaseManager::instance();
    const bool joined = manager.isInTransaction();
    QSqlDatabase db = manager.database();
    if (!joined && !db.transaction()) {
        qWarning().noquote() << "Preferences::Open(): Failed to seed app_preferences table from XML; keeping XML file"
                             << db.lastError().text();
        return false;
    }

    AppPreferencesRepository repository;
    bool ok = true;
    for (auto it = p_preferences.cbegin(); it != p_preferences.cend(); ++it) {
        if (it.value().isValid())
            ok = repository.save(kCategory, it.key(), it.value()) && ok;
    }

    if (joined) {
        // The owner of the transaction commits; the file stays until a later start finds the table filled.
        if (!ok)
            qWarning() << "Preferences::Open(): Failed to seed app_preferences table from XML; keeping XML file";
        return false;
    }
    QString error;
    if (commitOrRollBack(db, ok, &error)) {
        if (!QFile::remove(p_filename))
            qWarning() << "Preferences::Open(): Could not remove" << p_filename << "after copying it";
        return true;
    }
    qWarning().noquote() << "Preferences::Open(): Failed to seed app_preferences table from XML; keeping XML file"
                         << error;
    return false;
}

bool Preferences::Save(const QString &filename)
{
    if (!filename.isEmpty())
        p_filename = filename;
    return p_name == kAppStoreName ? saveToDatabase() : saveToXml();
}

bool Preferences::saveToDatabase()
{
    DatabaseManager &manager = DatabaseManager::instance();
    if (!manager.isInitialized()) {
        qWarning() << "Preferences::Save(): database not open, skipping save";
        return false;
    }
    if (!inDataFolder()) {
        qWarning() << "Preferences::Save(): p_filename" << p_filename << "does not match AppData" << GetAppData()
                   << "- skipping save";
        return false;
    }

    const bool joined = manager.isInTransaction();
    QSqlDatabase db = manager.database();
    if (!joined && !db.transaction()) {
        qWarning() << "Preferences::Save(): Failed to start transaction";
        return false;
    }

    AppPreferencesRepository repository;
    bool ok = repository.removeCategory(kCategory);
    for (auto it = p_preferences.cbegin(); ok && it != p_preferences.cend(); ++it) {
        if (it.value().isValid())
            ok = repository.save(kCategory, it.key(), it.value());
    }

    if (joined) {
        // Rolling back is the owner's call; it learns of the failure from the result.
        if (!ok)
            qWarning() << "Preferences::Save(): DB save failed inside an open transaction";
        return ok;
    }
    QString error;
    if (!commitOrRollBack(db, ok, &error)) {
        if (ok)
            qWarning() << "Preferences::Save(): Failed to commit, rolled back:" << error;
        else
            qWarning() << "Preferences::Save(): DB save failed, rolled back";
        return false;
    }
    return true;
}

bool Preferences::saveToXml()
{
    QDomDocument doc(p_name);
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(kRootName);
    doc.appendChild(root);
    QDomElement store = doc.createElement(p_name);
    root.appendChild(store);
    for (auto it = p_preferences.cbegin(); it != p_preferences.cend(); ++it) {
        if (!it.value().isValid())
            continue;
        QDomElement element = doc.createElement(it.key());
        element.setAttribute(QStringLiteral("type"), QString::fromLatin1(it.value().metaType().name()));
        element.appendChild(doc.createTextNode(xmlText(it.value())));
        store.appendChild(element);
    }

    // Written beside the old file and swapped in, so a failed write leaves the old values intact.
    QSaveFile file(p_filename);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Preferences::Save(): Could not open" << p_filename << "for writing, error code"
                   << file.error() << file.errorString();
        return false;
    }
    file.write("\xEF\xBB\xBF");
    file.write(doc.toString(1).toUtf8());
    if (!file.commit()) {
        qWarning() << "Preferences::Save(): Could not write" << p_filename << "error code" << file.error()
                   << file.errorString();
        return false;
    }
    return true;
}

QString Preferences::Expand(const QString &key) const
{
    QStringList chain;
    return expand(key, chain);
}

QString Preferences::expand(const QString &key, QStringList &chain) const
{
    QString templ = key;
    const auto it = p_preferences.constFind(key);
    if (it != p_preferences.cend()) {
        if (it.value().typeId() != QMetaType::QString)
            return it.value().toString();
        templ = it.value().toString();
    }
    chain.append(key);

    QString result;
    while (!templ.isEmpty()) {
        const qsizetype open = templ.indexOf(QLatin1Char('{'));
        if (open < 0)
            break;
        result += templ.left(open);
        QString rest = templ.mid(open + 1);
        if (rest.startsWith(QLatin1Char('{'))) {
            result += QLatin1Char('{');
            templ = rest.mid(1);
            continue;
        }
        const qsizetype close = rest.indexOf(QLatin1Char('}'));
        const QString name = close < 0 ? rest : rest.left(close);
        templ = close < 0 ? QString() : rest.mid(close + 1);

        const QString lower = name.toLower();
        if (lower == QLatin1String("home")) {
            result += GetAppData();
        } else if (lower == QLatin1String("user")) {
            result += GetUserName();
        } else if (lower == QLatin1String("sep")) {
            result += QLatin1Char('/');
        } else if (chain.contains(name) || chain.size() >= kMaxExpandDepth) {
            qWarning() << "Preferences::Expand(): placeholder" << name << "refers back to itself; left unexpanded";
            result += QLatin1Char('{') + name + QLatin1Char('}');
        } else {
            result += expand(name, chain);
        }
    }
    chain.removeLast();
    result += templ;
    result.replace(QStringLiteral("}}"), QStringLiteral("}"));
    return result;
}

void Preferences::Rename(const QString &oldKey, const QString &newKey)
{
    const auto it = p_preferences.constFind(oldKey);
    if (it == p_preferences.constEnd())
        return;
    const QVariant value = it.value();
    p_preferences.remove(oldKey);
    p_preferences[newKey] = value;
}
