#pragma once

// The main window: one page control without tabs and three pages.
//
//   tabMain     weight and height entry; btnKeep saves today's record (record/)
//   tabSetting  one game of janken that decides the day's task (janken/)
//   tabKekka    the weights of the last 366 days, read from the record file (record/)
//
// Controls keep fixed places and sizes, as laid out in buildMainPage() and its siblings; only
// Memo1 follows the window's width. Each handler is named after its control and event and
// only wires the control to the logic in measurement/, record/ and janken/. The clock, the
// regional settings, the documents folder and the message box come from the Environment, so
// that tests can set them. Errors a handler does not catch are shown by TApplication.
//
// By keyboard: the focus starts on edtHeigth, the first field of the tab order, and after a
// refused entry goes back to the entry to mend, its text selected. Return presses a button
// (ReturnPressesButton); a field entered by Tab is named before it selects (FocusToldFirst).
// A screen reader is told the page brought to the front ("じゃんけんページ"), a game's hands
// and result, and the saved figures (Announcer).

#include "janken/JankenDraw.h"

#include <QStringList>
#include <QWidget>

enum class CopiesTakenBy;
class Announcer;
class Environment;
class FittedPicture;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class TForm6 : public QWidget {
public:
    explicit TForm6(Environment &environment, QWidget *parent = nullptr);

    QStackedWidget *TabControl1;
    QWidget *tabMain;
    QPushButton *btnFight;
    QLineEdit *edtWeigth;
    QLineEdit *edtHeigth;
    QLabel *Label2;
    QPushButton *btnKeep;
    QPushButton *Button1;
    QLabel *Label1;
    QLabel *lblWeigth;
    QLabel *lblHeigth;
    QLabel *lblBMI;
    QLabel *lblDay;
    QLabel *Label7;
    QLabel *Label8;
    QLabel *Label9;
    QLabel *lblSetumei;
    QWidget *tabSetting;
    QPushButton *Button3;
    QPushButton *btnGu;
    QPushButton *btnTyoki;
    QPushButton *btnPa;
    QLabel *lblKekka;
    FittedPicture *imgTyoki;
    FittedPicture *imgPa;
    QLabel *Label4;
    QLabel *lblGu;
    QLabel *lblTyoki;
    QLabel *lblPa;
    FittedPicture *imgGu;
    QWidget *tabKekka;
    QPushButton *Button2;
    QPlainTextEdit *Memo1;

    void btnKeepClick(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void btnFightClick(QObject *Sender);
    void Button1Click(QObject *Sender);
    void FormCreate(QObject *Sender);
    void btnGuClick(QObject *Sender);
    void btnTyokiClick(QObject *Sender);
    void btnPaClick(QObject *Sender);

private:
    void buildMainPage();
    void buildJankenPage();
    void buildDataPage();
    void connectHandlers();
    void playJanken(THand playerHand);
    // Says once of each conflict copy beside the record file that records were taken from it.
    void tellOfCopies(const QStringList &takenFrom, CopiesTakenBy takenBy);

    Environment &m_environment;
    Announcer *m_announcer;
    QStringList m_copiesToldOf;
};
