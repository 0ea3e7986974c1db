#pragma once

#include <QFileDialog>

class QString;
class QWidget;

// The existing file a user picks in a modal open-file dialog starting in folder; empty when
// cancelled. With nobody to answer (see Prompts) it logs the question and takes Cancel.
QString openFileChoice(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                       QFileDialog::Options options);
