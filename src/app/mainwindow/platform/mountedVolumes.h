#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

// One mounted volume as the card detection sees it.
struct MountedVolume
{
    QString rootPath;
    QString name;
    QByteArray fileSystemType;
    bool valid = true;
    bool ready = true;
};

// The volumes mounted on the machine. The card detection asks through this so that tests can offer
// a folder of their own as a data card.
class MountedVolumes
{
public:
    virtual ~MountedVolumes() = default;
    virtual QList<MountedVolume> volumes() = 0;
};

class StorageMountedVolumes : public MountedVolumes
{
public:
    QList<MountedVolume> volumes() override
    {
        QList<MountedVolume> list;
        for (const QStorageInfo &storage : QStorageInfo::mountedVolumes())
            list.append(MountedVolume{storage.rootPath(), storage.name(), storage.fileSystemType(), storage.isValid(),
                                      storage.isReady()});
        return list;
    }
};

// For tests: a temporary folder mounted as a FAT card, plus whatever volumes a test adds.
class FakeMountedVolumes : public MountedVolumes
{
public:
    FakeMountedVolumes()
    {
        list.append(MountedVolume{cardPath(), QStringLiteral("SDCARD"), QByteArrayLiteral("vfat"), true, true});
    }
    QList<MountedVolume> volumes() override
    {
        ++asked;
        return list;
    }
    // The root of the pretend card; it exists while this object lives.
    QString cardPath() const { return QDir(m_card.path()).canonicalPath(); }

    QList<MountedVolume> list;
    int asked = 0;

private:
    QTemporaryDir m_card;
};

inline MountedVolumes *&mountedVolumesSlot()
{
    static StorageMountedVolumes storage;
    static MountedVolumes *current = &storage;
    return current;
}
// The volumes in use; the machine's unless a test set others.
inline MountedVolumes &mountedVolumes() { return *mountedVolumesSlot(); }
// Not owned; null puts the machine's list back.
inline void setMountedVolumes(MountedVolumes *volumes)
{
    static StorageMountedVolumes storage;
    mountedVolumesSlot() = volumes ? volumes : static_cast<MountedVolumes *>(&storage);
}
