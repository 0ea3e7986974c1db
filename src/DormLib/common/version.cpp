#include "DormLib/common/version.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression &versionPattern()
{
    // Function-local static: thread-safe first use, kept for the whole run.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?P<major>0|[1-9]\\d*)\\.(?P<minor>0|[1-9]\\d*)\\.(?P<patch>0|[1-9]\\d*)"
        "(?:-(?P<prerelease>(?:0|[1-9]\\d*|\\d*[a-zA-Z-][0-9a-zA-Z-]*)"
        "(?:\\.(?:0|[1-9]\\d*|\\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?"
        "(?:\\+(?P<buildmetadata>[0-9a-zA-Z-]+(?:\\.[0-9a-zA-Z-]+)*))?$"));
    return pattern;
}

const Version s_programVersion(QStringLiteral("2.1.1"));
const QString s_buildDateTime = QStringLiteral(__DATE__ " " __TIME__);

} // namespace

Version::Version(const QString &version_string)
    : mString(version_string)
{
    const QRegularExpressionMatch match = versionPattern().match(version_string);
    if (!match.hasMatch())
        return;

    bool ok = false;
    mMajor = match.captured(QStringLiteral("major")).toInt(&ok);
    if (!ok) { mMajor = 0; return; }
    mMinor = match.captured(QStringLiteral("minor")).toInt(&ok);
    if (!ok) { mMinor = 0; return; }
    mPatch = match.captured(QStringLiteral("patch")).toInt(&ok);
    if (!ok) { mPatch = 0; return; }

    mPrerelease = match.captured(QStringLiteral("prerelease"));
    mBuild = match.captured(QStringLiteral("buildmetadata"));
    mIsValid = true;
    // "testing" builds order as alpha builds; the text itself keeps the word.
    mPrerelease.replace(QStringLiteral("testing"), QStringLiteral("alpha"));
}

QString Version::displayString() const
{
    if (!mPrerelease.isEmpty())
        return mString;
    return mString.section(QLatin1Char('+'), 0, 0);
}

int Version::compare(const Version &other) const
{
    if (int diff = mMajor - other.mMajor) return diff;
    if (int diff = mMinor - other.mMinor) return diff;
    if (int diff = mPatch - other.mPatch) return diff;

    if (mPrerelease.isEmpty() && other.mPrerelease.isEmpty())
        return 0;
    // A release is newer than any of its pre-releases.
    if (int diff = int(mPrerelease.isEmpty()) - int(other.mPrerelease.isEmpty()))
        return diff;

    const QStringList mine = mPrerelease.split(QLatin1Char('.'));
    const QStringList theirs = other.mPrerelease.split(QLatin1Char('.'));
    const int count = qMin(mine.size(), theirs.size());
    for (int i = 0; i < count; ++i) {
        bool mineIsNumber = false, theirsIsNumber = false;
        const int mineNumber = mine[i].toInt(&mineIsNumber);
        const int theirsNumber = theirs[i].toInt(&theirsIsNumber);
        // Numeric identifiers order before text identifiers.
        if (int diff = int(theirsIsNumber) - int(mineIsNumber))
            return diff;
        if (mineIsNumber) {
            if (mineNumber != theirsNumber)
                return mineNumber < theirsNumber ? -1 : 1;
        } else if (int diff = mine[i].compare(theirs[i], Qt::CaseSensitive)) {
            return diff;
        }
    }
    return int(mine.size()) - int(theirs.size());
}

const Version &getVersion()
{
    return s_programVersion;
}

const QString &getBuildDateTime()
{
    return s_buildDateTime;
}
