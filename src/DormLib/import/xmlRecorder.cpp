#include "DormLib/import/xmlRecorder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

QString substreamFilename(QFile *parent, const QString &id)
{
    QFileInfo info(*parent);
    return info.canonicalPath() + "/" + info.completeBaseName() + "-" + id + ".xml";
}

XmlRecorder::XmlRecorder(QFile *file, const QString &tag)
    : m_tag(tag)
    , m_file(file)
    , m_writer(new QXmlStreamWriter(file))
{
    prologue();
}

XmlRecorder::XmlRecorder(QString *string, const QString &tag)
    : m_tag(tag)
    , m_writer(new QXmlStreamWriter(string))
{
    prologue();
}

XmlRecorder::XmlRecorder(XmlRecorder *parent, const QString &id, const QString &tag)
    : m_tag(tag)
    , m_parent(parent)
{
    m_writer = parent ? parent->openSubstream(this, id) : nullptr;
    if (!m_writer) {
        qWarning() << "Not recording" << id;
        // Written to and never read: keeps the connection's calls working without a file.
        static QString discard;
        m_writer = new QXmlStreamWriter(&discard);
    }
    prologue();
}

XmlRecorder::~XmlRecorder()
{
    epilogue();
    delete m_writer;
    if (m_parent) {
        delete m_file;
    }
}

QXmlStreamWriter *XmlRecorder::openSubstream(XmlRecorder *child, const QString &id)
{
    if (!m_file) {
        qWarning() << "String-based substreams are not supported";
        return nullptr;
    }
    QString name = substreamFilename(m_file, id);
    child->m_file = new QFile(name);
    if (!child->m_file->open(QFile::WriteOnly | QFile::Append)) {
        qWarning() << "Unable to open" << name << "for writing";
        return nullptr;
    }
    qDebug() << "Recording to" << name;
    return new QXmlStreamWriter(child->m_file);
}

XmlRecorder *XmlRecorder::closeSubstream()
{
    XmlRecorder *parent = m_parent;
    delete this;
    return parent;
}

void XmlRecorder::flush()
{
    if (m_file && !m_file->flush()) {
        qWarning() << "Unable to flush XML to" << m_file->fileName();
    }
}

void XmlRecorder::prologue()
{
    m_writer->setAutoFormatting(true);
    m_writer->setAutoFormattingIndent(2);
    m_writer->writeStartElement(m_tag);
}

void XmlRecorder::epilogue()
{
    m_writer->writeEndElement();
}
