#include "support/sourceDamage.h"

#include "support/testFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sourcedamage {

bool apply(const QString &path, const QString &kind, qint64 at, const QByteArray &bytes)
{
    QByteArray data = testfiles::readFile(path);
    if (kind == QLatin1String("cut"))
        return at >= 0 && at < data.size() && testfiles::writeFile(path, data.left(at));
    if (kind == QLatin1String("bytes")) {
        if (at < 0 || at + bytes.size() > data.size())
            return false;
        data.replace(at, bytes.size(), bytes);
        return testfiles::writeFile(path, data);
    }
    if (kind == QLatin1String("emptied"))
        return testfiles::writeFile(path, QByteArray());
    if (kind == QLatin1String("folder"))
        return QFile::remove(path) && QDir().mkpath(path);
    if (kind == QLatin1String("link")) {
        const QFileInfo file(path);
        const QString target = file.absolutePath() + QStringLiteral("/../linked-") + file.fileName();
        return testfiles::writeFile(target, data) && QFile::remove(path) && QFile::link(target, path);
    }
    return false;
}

} // namespace sourcedamage
