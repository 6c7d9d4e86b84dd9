// Renders the three pages as a user sees them on a typical day into the folder given as
// argument: main.png after saving, janken.png after a lost game, data.png with a week of records.

#include "app/Application.h"
#include "app/Unit6.h"
#include "tests/FakeEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The program's own application object, for its style.
    TApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: porumeri_screenshots FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir documents;
    QFile records(documents.filePath(QStringLiteral("setting.ini")));
    if (!records.open(QIODevice::WriteOnly))
        return 1;
    records.write("[2018/07/03]\nKIROKU=61.2\n[2018/07/05]\nKIROKU=61\n"
                  "[2018/07/06]\nKIROKU=60.9\n[2018/07/08]\nKIROKU=60.7\n");
    records.close();

    FakeEnvironment environment;
    environment.folder = documents.path();
    environment.seconds = 9; // a loss: the eating-restriction task
    TForm6 form(environment);
    form.show();

    form.edtWeigth->setText(QStringLiteral("60.5"));
    form.edtHeigth->setText(QStringLiteral("1.65"));
    form.btnKeep->click();
    bool saved = form.grab().save(output.filePath(QStringLiteral("main.png")));

    form.btnFight->click();
    form.btnGu->click();
    saved = form.grab().save(output.filePath(QStringLiteral("janken.png"))) && saved;

    form.Button3->click();
    form.Button1->click();
    saved = form.grab().save(output.filePath(QStringLiteral("data.png"))) && saved;
    return saved ? 0 : 1;
}
