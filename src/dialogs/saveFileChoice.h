#pragma once

class QString;
class QWidget;

// The file a user picks to save to, in a modal save-file dialog starting at suggested; empty when
// cancelled. With nobody to answer (see Prompts) it logs the question and takes Cancel.
QString saveFileChoice(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter);
