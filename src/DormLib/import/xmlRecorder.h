#pragma once

#include <QMutex>
#include <QString>

class QFile;
class QXmlStreamWriter;

// Writes events as children of one root element, to a file, a string, or a file beside a parent's.
class XmlRecorder
{
public:
    XmlRecorder(QFile *file, const QString &tag);
    XmlRecorder(QString *string, const QString &tag);
    XmlRecorder(XmlRecorder *parent, const QString &id, const QString &tag);
    virtual ~XmlRecorder();

    XmlRecorder *closeSubstream();
    void flush();

    QXmlStreamWriter &writer() { return *m_writer; }
    QMutex &mutex() { return m_mutex; }

protected:
    QXmlStreamWriter *openSubstream(XmlRecorder *child, const QString &id);
    void prologue();
    void epilogue();

    QString m_tag;
    QFile *m_file = nullptr;
    QXmlStreamWriter *m_writer = nullptr;
    QMutex m_mutex;
    XmlRecorder *m_parent = nullptr;
};

// The file beside parent that holds the sub-recording or sub-replay id.
QString substreamFilename(QFile *parent, const QString &id);
