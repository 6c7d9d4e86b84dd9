#pragma once

#include <QMessageBox>

// The program's message box, titled with the program's name. Its texts are also its accessible
// description: under Qt 6.8, Orca 48 reads a box's text from there alone, while Orca 43 reads
// the box's labels and then leaves the description out, so it is said once on both.
class SpokenMessageBox final : public QMessageBox {
public:
    SpokenMessageBox(Icon icon, const QString &text, const QString &informativeText,
                     QWidget *parent);
};
