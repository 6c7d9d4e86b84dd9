/*
 * Builds the main window's three pages and joins their buttons to the measurement, record and
 * janken logic. The constructor makes the pages first, since the tab order, the event filters and
 * the connections need finished controls; FormCreate then fills in the day. A click runs its
 * handler through TApplication::runHandler, and the handler changes the page or passes input to
 * the logic and shows the answer. Saving and reading the history share m_copiesToldOf, so that a
 * copy told of by one is not told of again by the other.
 */
#include "app/Unit6.h"

#include "app/Announcer.h"
#include "app/Application.h"
#include "app/Environment.h"
#include "app/FittedPicture.h"
#include "app/FocusToldFirst.h"
#include "app/KeepAliveWhileSaving.h"
#include "app/ReturnPressesButton.h"
#include "app/StartDay.h"
#include "janken/JankenPage.h"
#include "measurement/MeasurementCheck.h"
#include "record/ConflictCopies.h"
#include "record/History.h"
#include "record/RecordFile.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>
#include <variant>

namespace {

constexpr QSize kClientSize(342, 514);
// Ends the memo above Button2, which starts at y 438 on the same page.
constexpr int kMemoHeight = 393;

// The default sizes of a control whose box is not given.
constexpr QSize kButtonSize(80, 22);
constexpr QSize kEditSize(100, 22);
constexpr QSize kLabelSize(120, 17);

// Returns the control in its own type, so that one expression can create it, place it and assign
// it to its member.
template <typename Control>
Control *place(Control *control, const char *name, QPoint position, QSize size)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(QRect(position, size));
    return control;
}

QLabel *label(QWidget *page, const char *name, QPoint position, QSize size,
              const QString &text = QString())
{
    auto *label = place(new QLabel(text, page), name, position, size);
    // A text wider than its box runs on to further lines, as those of Label1 and Label4 do.
    label->setWordWrap(true);
    return label;
}

QPushButton *button(QWidget *page, const char *name, QPoint position, QSize size,
                    const QString &text)
{
    return place(new QPushButton(text, page), name, position, size);
}

FittedPicture *picture(QWidget *page, const char *name, QPoint position, THand hand,
                       const QString &resource)
{
    auto *picture = place(new FittedPicture(page), name, position, QSize(81, 75));
    picture->setImageFile(resource);
    // A picture has no text of its own for a screen reader, so it goes by the name of its hand.
    picture->setAccessibleName(HandName(hand));
    return picture;
}

// A page keeps its tab's text as its title, though no tab strip ever shows it.
QWidget *page(QStackedWidget *pages, const char *name, const QString &tabText)
{
    // Made without a parent: addWidget below hands it to the stack, which then owns it.
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    page->setWindowTitle(tabText);
    pages->addWidget(page);
    return page;
}

} // namespace

TForm6::TForm6(Environment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_announcer(new Announcer(this))
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("ポルメリ"));
    // The boxes are small: at 10 pixels the longest one-line texts, 18 ideographs in the
    // 192-pixel Label8 and 24 in the 257-pixel lblSetumei, still fit whole.
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(10);
    setFont(font);

    // A page control without tabs: the program alone brings a page to the front.
    TabControl1 = new QStackedWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    auto *client = new QVBoxLayout(this);
    client->setContentsMargins(QMargins());
    client->addWidget(TabControl1);

    tabMain = page(TabControl1, "tabMain", QStringLiteral("メイン"));
    buildMainPage();
    tabSetting = page(TabControl1, "tabSetting", QStringLiteral("じゃんけん"));
    buildJankenPage();
    tabKekka = page(TabControl1, "tabKekka", QStringLiteral("データ"));
    buildDataPage();

    QWidget *const focusOrder[] = {btnFight, edtHeigth, edtWeigth, btnKeep, Button1, Button3,
                                   btnPa,    btnTyoki,  btnGu,     Button2, Memo1};
    // Links each control to the one before it, so the 11 controls take 10 calls. Both of a pair
    // must already be in this window, hence after the pages are built.
    for (std::size_t i = 1; i < std::size(focusOrder); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    connectHandlers();
    // The search goes down through all three pages, so a button created after this point would not
    // answer to Return.
    for (QPushButton *control : findChildren<QPushButton *>())
        ReturnPressesButton::install(control);
    for (QLineEdit *field : {edtHeigth, edtWeigth})
        FocusToldFirst::install(field);
    // Told once the focus has moved onto the page, which a screen reader says first.
    connect(TabControl1, &QStackedWidget::currentChanged, this, [this] {
        m_announcer->announce(TabControl1->currentWidget()->windowTitle() +
                              QStringLiteral("ページ"));
    });

    // Centred in the part of the screen that panels and docks leave free.
    QRect frame(QPoint(), kClientSize);
    frame.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    setGeometry(frame);

    FormCreate(this);
    // The first field of the day's entry, which shows its ring however it got the focus.
    edtHeigth->setFocus();
}

void TForm6::buildMainPage()
{
    QWidget *p = tabMain;
    btnFight = button(p, "btnFight", {128, 440}, kButtonSize, QStringLiteral("勝負"));
    edtWeigth = place(new QLineEdit(p), "edtWeigth", {120, 104}, kEditSize);
    edtHeigth = place(new QLineEdit(p), "edtHeigth", {120, 144}, kEditSize);
    Label2 = label(p, "Label2", {64, 152}, {33, 17}, QStringLiteral("身長"));
    btnKeep = button(p, "btnKeep", {128, 200}, kButtonSize, QStringLiteral("保存"));
    Button1 = button(p, "Button1", {112, 384}, {121, 22}, QStringLiteral("今までの結果"));
    Label1 = label(p, "Label1", {72, 24}, {201, 49},
                   QStringLiteral("1日に1回あなたの体重と身長を入力し保存してください。"
                                  "保存後、【勝負】をクリックしてください"));
    lblWeigth = label(p, "lblWeigth", {80, 248}, kLabelSize, QStringLiteral("体重"));
    lblHeigth = label(p, "lblHeigth", {80, 280}, kLabelSize, QStringLiteral("身長"));
    lblBMI = label(p, "lblBMI", {80, 320}, {169, 17}, QStringLiteral("標準体重"));
    lblDay = label(p, "lblDay", {8, 16}, {89, 17});
    // edtWeigth ends at x 120 + 100 = 220, so the hints at 232 and 233 stand clear of the edits.
    Label7 = label(p, "Label7", {232, 110}, {120, 15}, QStringLiteral("例  60.5"));
    Label8 = label(p, "Label8", {73, 78}, {192, 17},
                   QStringLiteral("【現在の体重と身長を入力して下さい】"));
    Label9 = label(p, "Label9", {233, 142}, {120, 24}, QStringLiteral("例 1.65"));
    lblSetumei = label(p, "lblSetumei", {64, 344}, {257, 17},
                       QStringLiteral("※標準体重はあなたの身長に適した体重のことです。"));
    // Screen readers announce the edits by their captions.
    label(p, "", {64, 104}, {33, 17}, QStringLiteral("体重"))->setBuddy(edtWeigth);
    Label2->setBuddy(edtHeigth);
    // The unit and the hint beside each edit are read with it.
    edtWeigth->setAccessibleDescription(QStringLiteral("kg ") + Label7->text());
    edtHeigth->setAccessibleDescription(QStringLiteral("m ") + Label9->text());
    // Hidden until btnKeepClick first accepts an entry; from then on they stay visible.
    for (QLabel *result : {lblWeigth, lblHeigth, lblBMI, lblSetumei})
        result->hide();
}

void TForm6::buildJankenPage()
{
    QWidget *p = tabSetting;
    Button3 = button(p, "Button3", {128, 446}, kButtonSize, QStringLiteral("戻る"));
    // The hands stand in columns 112 pixels apart, an 80-pixel button and a gap of 32. Down a
    // column the picture runs from y 214 to 289, the caption starts at 302 and the button at 334.
    btnGu = button(p, "btnGu", {16, 334}, kButtonSize, HandName(THand::Gu));
    btnTyoki = button(p, "btnTyoki", {128, 334}, kButtonSize, HandName(THand::Tyoki));
    btnPa = button(p, "btnPa", {240, 334}, kButtonSize, HandName(THand::Pa));
    lblKekka = label(p, "lblKekka", {32, 104}, {281, 81});
    imgTyoki = picture(p, "imgTyoki", {128, 214}, THand::Tyoki, QStringLiteral(":/tyoki.png"));
    imgPa = picture(p, "imgPa", {240, 214}, THand::Pa, QStringLiteral(":/pa.png"));
    Label4 = label(p, "Label4", {32, 16}, {257, 73},
                   QStringLiteral("じゃんけんで勝負します。勝てば今日の課題は無しです。"
                                  "負けると課題のどれか一つがランダムで選択されます。"
                                  "勝負に負けたら課題に取り組んでもらいます！"));
    lblGu = label(p, "lblGu", {16, 302}, {105, 17});
    lblTyoki = label(p, "lblTyoki", {136, 302}, {73, 17});
    lblPa = label(p, "lblPa", {240, 302}, {73, 17});
    imgGu = picture(p, "imgGu", {16, 214}, THand::Gu, QStringLiteral(":/gu.png"));
}

void TForm6::buildDataPage()
{
    QWidget *p = tabKekka;
    Button2 = button(p, "Button2", {120, 438}, {97, 22}, QStringLiteral("戻る"));
    Memo1 = new QPlainTextEdit(p);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedHeight(kMemoHeight);
    // Without this, Tab would type a tab character and a keyboard user could not leave the memo by
    // it.
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(QStringLiteral("今までの結果"));
    // Keeps the memo at the top of the page across its full width; the button is not managed.
    auto *top = new QVBoxLayout(p);
    top->setContentsMargins(QMargins());
    top->addWidget(Memo1);
    top->addStretch();
}

void TForm6::connectHandlers()
{
    // Each click goes through runHandler, so that an error ends in the error box and not in Qt's
    // frames. The inner and outer lambdas copy the control and the handler, since onClick's
    // parameters are gone by the time of a click.
    const auto onClick = [this](QPushButton *control, void (TForm6::*handler)(QObject *)) {
        connect(control, &QPushButton::clicked, this,
                [=] { TApplication::runHandler([=] { (this->*handler)(control); }); });
    };
    onClick(btnKeep, &TForm6::btnKeepClick);
    onClick(Button2, &TForm6::Button2Click);
    onClick(Button3, &TForm6::Button3Click);
    onClick(btnFight, &TForm6::btnFightClick);
    onClick(Button1, &TForm6::Button1Click);
    onClick(btnGu, &TForm6::btnGuClick);
    onClick(btnTyoki, &TForm6::btnTyokiClick);
    onClick(btnPa, &TForm6::btnPaClick);
}

// Checks the entry, shows and announces the figures, and only then saves. If the save throws, the
// figures stay on screen, runHandler shows the error and tellOfCopies is not reached.
void TForm6::btnKeepClick(QObject *)
{
    const RegionalSettings &settings = m_environment.regionalSettings();
    const MeasurementOutcome outcome =
        CheckMeasurement(edtWeigth->text(), edtHeigth->text(), settings.decimalSeparator);
    if (const auto *failure = std::get_if<MeasurementFailure>(&outcome)) {
        m_environment.showMessage(failure->message);
        // Back to the entry to mend, its text selected to be typed over.
        QLineEdit *entry = failure->entry == MeasurementEntry::Weight ? edtWeigth : edtHeigth;
        // setFocus alone gives a reason other than Tab, which selects nothing and which
        // FocusToldFirst lets pass, so the text is selected here.
        entry->setFocus();
        entry->selectAll();
        return;
    }
    // The failure has returned above, so the outcome holds a Measurement.
    const auto &measurement = std::get<Measurement>(outcome);
    for (QLabel *result : {lblWeigth, lblHeigth, lblBMI, lblSetumei})
        result->show();
    lblWeigth->setText(measurement.weightLine);
    lblHeigth->setText(measurement.heightLine);
    lblBMI->setText(measurement.standardWeightLine);
    m_announcer->announce(measurement.weightLine + u' ' + measurement.heightLine + u' ' +
                          measurement.standardWeightLine);

    const QDate today = m_environment.now().date();
    const QString path = RecordFilePath(m_environment.documentsFolder());
    // Read here, on the window's thread: the save runs on another, where no widget may be touched.
    const QString weight = edtWeigth->text();
    QStringList copiesTakenFrom;
    // The save refers to the locals above, which stay alive because the call does not return
    // before the save has ended.
    SaveKeepingWindowAlive(this,
                           [&] { copiesTakenFrom = SaveRecord(path, today, settings, weight); });
    tellOfCopies(copiesTakenFrom, CopiesTakenBy::Save);
}

void TForm6::Button2Click(QObject *)
{
    TabControl1->setCurrentWidget(tabMain);
}

void TForm6::Button3Click(QObject *)
{
    TabControl1->setCurrentWidget(tabMain);
}

// Only brings the page to the front. The result, the captions and the controls hidden by an
// earlier game stay as playJanken left them.
void TForm6::btnFightClick(QObject *)
{
    TabControl1->setCurrentWidget(tabSetting);
}

void TForm6::Button1Click(QObject *)
{
    TabControl1->setCurrentWidget(tabKekka);
    // Emptied before reading, so that an error leaves a blank memo and not the figures of an
    // earlier reading.
    Memo1->clear();
    const QDate today = m_environment.now().date();
    const History history = ReadHistory(RecordFilePath(m_environment.documentsFolder()), today,
                                        m_environment.regionalSettings());
    Memo1->setPlainText(history.text);
    tellOfCopies(history.copiesTakenFrom, CopiesTakenBy::History);
}

void TForm6::FormCreate(QObject *)
{
    lblDay->setText(
        StartDayText(m_environment.now().date(), m_environment.regionalSettings().dateSeparator));
    // The first page added is already the current one, so at start this signals no change and no
    // page is announced.
    TabControl1->setCurrentWidget(tabMain);
}

void TForm6::btnGuClick(QObject *)
{
    playJanken(THand::Gu);
}

void TForm6::btnTyokiClick(QObject *)
{
    playJanken(THand::Tyoki);
}

void TForm6::btnPaClick(QObject *)
{
    playJanken(THand::Pa);
}

void TForm6::tellOfCopies(const QStringList &takenFrom, CopiesTakenBy takenBy)
{
    QStringList untold;
    // With a copy A told of before and A and B passed in, only B is shown, and the list then holds
    // both.
    for (const QString &copy : takenFrom) {
        if (!m_copiesToldOf.contains(copy))
            untold << copy;
    }
    if (untold.isEmpty())
        return;
    // Noted before the message box opens, so the copies count as told of while it is still up.
    m_copiesToldOf << untold;
    m_environment.showMessage(CopiesTakenMessage(untold, takenBy));
}

void TForm6::playJanken(THand playerHand)
{
    const JankenGame game = DrawJanken(playerHand, m_environment.secondsSinceEpoch());
    const JankenPageChange change = PageChangeFor(playerHand, game);

    // One index picks a label and its entry in change.captions, and HandIndex picks the picture,
    // so both lists must keep the order Gu, Tyoki, Pa.
    const std::array<QLabel *, 3> captions{lblGu, lblTyoki, lblPa};
    const std::array<FittedPicture *, 3> pictures{imgGu, imgTyoki, imgPa};
    lblKekka->setText(change.resultText);
    for (int hand = 0; hand < 3; ++hand) {
        // A hand without a caption keeps its old text, but its label is hidden below.
        if (change.captions[hand])
            captions[hand]->setText(*change.captions[hand]);
        captions[hand]->setVisible(change.captions[hand].has_value());
    }
    // Nothing here shows a hidden picture or button again, so the change lasts as long as the
    // window.
    if (change.hiddenPicture)
        pictures[HandIndex(*change.hiddenPicture)]->hide();
    if (change.hideButtons) {
        for (QPushButton *hand : {btnGu, btnTyoki, btnPa})
            hand->hide();
    }
    // After the buttons have gone, so that it follows what is said of the focus moving on.
    m_announcer->announce(JankenAnnouncement(playerHand, game));
}
