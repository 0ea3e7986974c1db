#pragma once

#include <QString>

// A semantic-versioning text, its parts, and its precedence against another version.
class Version
{
public:
    explicit Version(const QString &version_string);

    const QString &toString() const { return mString; }
    operator const QString &() const { return mString; }
    // The full text for a pre-release, else the text without build metadata.
    QString displayString() const;
    // Negative when this version is older than other, 0 when equal in precedence, positive when newer.
    int compare(const Version &other) const;

    bool IsValid() const { return mIsValid; }

    QString mString;
    bool mIsValid = false;
    int mMajor = 0;
    int mMinor = 0;
    int mPatch = 0;
    QString mPrerelease;
    QString mBuild;
};

inline bool operator<(const Version &a, const Version &b) { return a.compare(b) < 0; }
inline bool operator>(const Version &a, const Version &b) { return a.compare(b) > 0; }
inline bool operator==(const Version &a, const Version &b) { return a.compare(b) == 0; }
inline bool operator!=(const Version &a, const Version &b) { return a.compare(b) != 0; }

// The running program's version.
const Version &getVersion();
// The compiler's date and time of this build, e.g. "Nov 18 2026 04:28:26".
const QString &getBuildDateTime();
