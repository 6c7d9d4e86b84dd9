/*
 * Builds the main window against a fake environment and checks it from outside: titles, geometry,
 * texts, pictures, accessible names, tab order, page changes, the date label and error reporting.
 * A table describes each control as first shown; it drives the control test row by row and
 * supplies the start texts for the test that measures labels. Before each test the environment is
 * reset, the recorded errors are cleared and a new form is shown, so tests do not see each other's
 * changes. Tests steer the form by changing the shared environment, but what the form reads while
 * it is being built must be set before the build.
 */
#include "app/FittedPicture.h"
#include "app/Startup.h"
#include "app/Unit6.h"
#include "app/WindowIcon.h"
#include "tests/FakeEnvironment.h"
#include "tests/RecordingApplication.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// One expected control. A row is matched to a widget by page, name and geometry together, and the
// remaining fields are then checked on the widget found.
struct Control {
    const char *page;
    const char *name;
    // Compared with the exact class name in the meta-object, so a subclass of the named class
    // would fail.
    const char *kind;
    // Relative to the control's parent, as QWidget::geometry() gives it for a child widget.
    QRect geometry;
    const char *text;
    // Whether the control itself is left unhidden. It says nothing about whether its page is the
    // current one.
    bool visible;
};

// The window as it is first shown.
// clang-format off
const Control kControls[] = {
    {"tabMain", "lblDay", "QLabel", {8, 16, 89, 17}, "2018/7/10", true},
    {"tabMain", "Label1", "QLabel", {72, 24, 201, 49},
     "1日に1回あなたの体重と身長を入力し保存してください。保存後、【勝負】をクリックしてください", true},
    {"tabMain", "Label8", "QLabel", {73, 78, 192, 17}, "【現在の体重と身長を入力して下さい】", true},
    {"tabMain", "", "QLabel", {64, 104, 33, 17}, "体重", true},
    {"tabMain", "edtWeigth", "QLineEdit", {120, 104, 100, 22}, "", true},
    {"tabMain", "Label7", "QLabel", {232, 110, 120, 15}, "例  60.5", true},
    {"tabMain", "edtHeigth", "QLineEdit", {120, 144, 100, 22}, "", true},
    {"tabMain", "Label9", "QLabel", {233, 142, 120, 24}, "例 1.65", true},
    {"tabMain", "Label2", "QLabel", {64, 152, 33, 17}, "身長", true},
    {"tabMain", "btnKeep", "QPushButton", {128, 200, 80, 22}, "保存", true},
    {"tabMain", "lblWeigth", "QLabel", {80, 248, 120, 17}, "体重", false},
    {"tabMain", "lblHeigth", "QLabel", {80, 280, 120, 17}, "身長", false},
    {"tabMain", "lblBMI", "QLabel", {80, 320, 169, 17}, "標準体重", false},
    {"tabMain", "lblSetumei", "QLabel", {64, 344, 257, 17},
     "※標準体重はあなたの身長に適した体重のことです。", false},
    {"tabMain", "Button1", "QPushButton", {112, 384, 121, 22}, "今までの結果", true},
    {"tabMain", "btnFight", "QPushButton", {128, 440, 80, 22}, "勝負", true},
    {"tabSetting", "Label4", "QLabel", {32, 16, 257, 73},
     "じゃんけんで勝負します。勝てば今日の課題は無しです。負けると課題のどれか一つがランダムで選択"
     "されます。勝負に負けたら課題に取り組んでもらいます！",
     true},
    {"tabSetting", "lblKekka", "QLabel", {32, 104, 281, 81}, "", true},
    {"tabSetting", "imgGu", "FittedPicture", {16, 214, 81, 75}, "", true},
    {"tabSetting", "imgTyoki", "FittedPicture", {128, 214, 81, 75}, "", true},
    {"tabSetting", "imgPa", "FittedPicture", {240, 214, 81, 75}, "", true},
    {"tabSetting", "lblGu", "QLabel", {16, 302, 105, 17}, "", true},
    {"tabSetting", "lblTyoki", "QLabel", {136, 302, 73, 17}, "", true},
    {"tabSetting", "lblPa", "QLabel", {240, 302, 73, 17}, "", true},
    {"tabSetting", "btnGu", "QPushButton", {16, 334, 80, 22}, "グー", true},
    {"tabSetting", "btnTyoki", "QPushButton", {128, 334, 80, 22}, "チョキ", true},
    {"tabSetting", "btnPa", "QPushButton", {240, 334, 80, 22}, "パー", true},
    {"tabSetting", "Button3", "QPushButton", {128, 446, 80, 22}, "戻る", true},
    {"tabKekka", "Memo1", "QPlainTextEdit", {0, 0, 342, 393}, "", true},
    {"tabKekka", "Button2", "QPushButton", {120, 438, 97, 22}, "戻る", true},
};
// clang-format on

QString textOf(const QWidget *control)
{
    // The casts pick the accessor that suits the class; QAbstractButton covers the push buttons. A
    // control that matches none of them, or no control at all, ends at the null string, which
    // QString treats as equal to the empty text in the table.
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return memo->toPlainText();
    return QString();
}

} // namespace

// Each slot works on the form that init() has just built. The application object is shared by the
// whole run, while the environment and the form are renewed for each test function and each data
// row.
class WindowTest : public QObject {
    Q_OBJECT

public:
    // Keeps only a reference, so the application must outlive the test object.
    explicit WindowTest(RecordingApplication &application)
        : m_application(application)
    {}

private slots:
    void init();
    // Qt Test also calls this after a failed test, so a form left in a half-changed state never
    // reaches the next one.
    void cleanup() { m_form.reset(); }

    void window();
    void controlsAtStart_data();
    void controlsAtStart();
    void picturesFitTheirBoxes();
    void windowIconIsTheDrawnIcon();
    void screenReadersHearNames();
    void textsFitTheirBoxes_data();
    void textsFitTheirBoxes();
    void tabOrder_data();
    void tabOrder();
    void navigation_data();
    void navigation();
    void onlyTheFourButtonsChangeThePage();
    void enlargingMovesNothingButTheMemo();
    void startDay_data();
    void startDay();
    void errorsInAHandlerAreShownAndTheLoopGoesOn();
    void errorsDuringStartUpAreShown();

private:
    // Searches the whole form, at any depth, and returns null if no widget has both this name and
    // type T. Callers use the result unchecked, so a renamed control ends in a crash rather than a
    // failed comparison.
    template <typename T = QWidget> T *find(const char *name)
    {
        return m_form->findChild<T *>(QString::fromLatin1(name));
    }
    void build()
    {
        // The new form is constructed before the assignment destroys the old one, so during a
        // second build() within a test both exist for a moment.
        m_form = std::make_unique<TForm6>(m_environment);
        m_form->show();
        // On failure QVERIFY returns from build() only; the calling test is marked as failed but
        // still runs on.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    RecordingApplication &m_application;
    FakeEnvironment m_environment;
    // Declared after the environment it was built with, so it is destroyed first.
    std::unique_ptr<TForm6> m_form;
};

void WindowTest::init()
{
    // Must come before build(): a clock failure or date left by the previous test would otherwise
    // be met while the new form is constructed. Assigning keeps the same environment object in
    // place.
    m_environment = FakeEnvironment();
    // The application collects errors across tests, and the error tests compare the entire list.
    m_application.errors.clear();
    build();
}

void WindowTest::window()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("ポルメリ"));
    QCOMPARE(m_form->size(), QSize(342, 514));
    // geometry() leaves out the window frame, so it is the client area that has to be centred on
    // the usable part of the screen.
    QCOMPARE(m_form->geometry().center(),
             QGuiApplication::primaryScreen()->availableGeometry().center());
    QVERIFY(m_form->windowFlags() & Qt::WindowMinMaxButtonsHint);

    QCOMPARE(m_form->TabControl1->geometry(), QRect(0, 0, 342, 514));
    QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabMain);
    // The page is as large as the control around it, which leaves no room for a visible tab bar.
    QCOMPARE(m_form->tabMain->size(), QSize(342, 514));
    const QStringList tabs{"メイン", "じゃんけん", "データ"};
    const QWidget *pages[] = {m_form->tabMain, m_form->tabSetting, m_form->tabKekka};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_form->TabControl1->widget(i), pages[i]);
        QCOMPARE(pages[i]->windowTitle(), tabs[i]);
    }
}

void WindowTest::controlsAtStart_data()
{
    QTest::addColumn<int>("index");
    // Rows carry an index because Control is not registered as a meta-type. The one control with
    // an empty name is tagged with its text instead, giving "tabMain 体重".
    for (int i = 0; i < int(std::size(kControls)); ++i)
        QTest::addRow("%s %s", kControls[i].page, *kControls[i].name ? kControls[i].name : "体重")
            << i;
}

void WindowTest::controlsAtStart()
{
    QFETCH(int, index);
    const Control &expected = kControls[index];
    QWidget *page = find(expected.page);
    m_form->TabControl1->setCurrentWidget(page); // lays the page out
    QWidget *control = nullptr;
    for (QWidget *child : page->findChildren<QWidget *>()) {
        // The name alone is not enough: the unnamed label has only its place, {64, 104, 33, 17},
        // to tell it from other widgets without a name.
        if (child->objectName() == QLatin1String(expected.name) &&
            child->geometry() == expected.geometry)
            control = child;
    }
    QVERIFY2(control, "no control of that name and place on the page");
    QCOMPARE(control->metaObject()->className(), expected.kind);
    QCOMPARE(textOf(control), QString::fromUtf8(expected.text));
    // isHidden() reports the control's own state, whereas isVisible() would also depend on its
    // ancestors.
    QCOMPARE(!control->isHidden(), expected.visible);
    if (qobject_cast<QLabel *>(control)) {
        QVERIFY(static_cast<QLabel *>(control)->wordWrap());
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
    }
}

// The pictures are on a page that is not current here; grab() paints a widget even when it is not
// on the screen.
void WindowTest::picturesFitTheirBoxes()
{
    const struct {
        const char *name;
        int side;
    } pictures[] = {{"imgGu", 300}, {"imgTyoki", 334}, {"imgPa", 334}};
    for (const auto &picture : pictures) {
        auto *widget = find<FittedPicture>(picture.name);
        QCOMPARE(widget->image().size(), QSize(picture.side, picture.side));
        QVERIFY(widget->image().hasAlphaChannel());
        // Scaled to 75 × 75 and centred: 3 pixels free on the left and the right.
        const QImage shown = widget->grab().toImage();
        // The box is 81 × 75, so (40, 37) is its centre and must be covered by the opaque drawing.
        // With (81 − 75) / 2 = 3 free columns on each side, 0–2 and 78–80, the points at x = 1 and
        // x = 79 below lie in the margins and must show the page's background.
        QCOMPARE(qAlpha(shown.pixel(40, 37)), 255);
        QCOMPARE(shown.pixelColor(1, 37), m_form->tabSetting->palette().window().color());
        QCOMPARE(shown.pixelColor(79, 37), m_form->tabSetting->palette().window().color());
    }
}

// The window takes its icon from raw bytes; they must be the drawing's pixels, in their order.
void WindowTest::windowIconIsTheDrawnIcon()
{
    const QImage drawn(QStringLiteral(PORUMERI_ASSETS "/icons/porumeri-64.png"));
    // Tells an asset that could not be loaded apart from an icon whose pixels differ.
    QVERIFY(!drawn.isNull());
    const QImage icon = WindowIcon().pixmap(64, 64).toImage();
    // QImage counts images of different formats as unequal, so both are brought to one format
    // before their pixels are compared.
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
             drawn.convertToFormat(QImage::Format_ARGB32));
}

// The edits start empty and the pictures have no text, so a screen reader depends on their
// accessible names. Those of the pictures equal the texts of the buttons below them.
void WindowTest::screenReadersHearNames()
{
    const struct {
        const char *control;
        const char *name;
    } named[] = {{"edtWeigth", "体重"},
                 {"edtHeigth", "身長"},
                 {"imgGu", "グー"},
                 {"imgTyoki", "チョキ"},
                 {"imgPa", "パー"}};
    for (const auto &expected : named) {
        QAccessibleInterface *accessible =
            QAccessible::queryAccessibleInterface(find(expected.control));
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QString::fromUtf8(expected.name));
    }
}

void WindowTest::textsFitTheirBoxes_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    for (const Control &control : kControls) {
        // The unnamed label is left out because textsFitTheirBoxes() finds its widget by name.
        if (QLatin1String(control.kind) == QLatin1String("QLabel") && *control.name)
            QTest::newRow(control.name) << control.name << QString::fromUtf8(control.text);
    }
    // The longest texts the handlers put into the labels.
    QTest::newRow("longest standard weight") << "lblBMI"
                                             << "あなたの標準体重 154.49 kg";
    QTest::newRow("longest weight") << "lblWeigth"
                                    << "あなたの体重 250.00 kg";
    QTest::newRow("longest height") << "lblHeigth"
                                    << "あなたの身長 2.99 m";
    // Taken from DrawJanken itself, so a change in its wording is measured here too.
    QTest::newRow("longest janken message")
        << "lblKekka" << DrawJanken(THand::Gu, 1531180804).message; // muscle training
    QTest::newRow("player's scissors") << "lblTyoki"
                                       << "あなた　チョキ";
    QTest::newRow("player's rock") << "lblGu"
                                   << "あなた　グー";
    QTest::newRow("computer's scissors") << "lblTyoki"
                                         << "CPU チョキ";
    QTest::newRow("player's paper") << "lblPa"
                                    << "あなた　パー";
}

void WindowTest::textsFitTheirBoxes()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    auto *widget = find<QLabel>(label.toLatin1().constData());
    // Text widths depend on the font. With a fallback font of other metrics the measurement below
    // would say nothing about the intended one.
    QVERIFY(QFontInfo(widget->font()).family().contains(QStringLiteral("CJK")));
    // Wraps the text at the label's width and lets the result grow beyond the box, so a text that
    // is too long shows up as extra height and an unbreakable run as extra width.
    const QRect needed = widget->fontMetrics().boundingRect(
        QRect(QPoint(), widget->size()), Qt::TextWordWrap | widget->alignment(), text);
    // One pixel of extra height is tolerated, but none of width: a label 17 high accepts a text
    // that needs 18 and refuses one that needs 19.
    QVERIFY2(needed.width() <= widget->width() && needed.height() <= widget->height() + 1,
             qPrintable(QStringLiteral("needs %1 × %2").arg(needed.width()).arg(needed.height())));
}

void WindowTest::tabOrder_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("order");

    // The first name is repeated at the end of each list to prove that the order is a closed ring.
    QTest::newRow("main page") << "tabMain" << QStringList{"btnFight", "edtHeigth", "edtWeigth",
                                                           "btnKeep",  "Button1",   "btnFight"};
    QTest::newRow("janken page") << "tabSetting"
                                 << QStringList{"Button3", "btnPa", "btnTyoki", "btnGu", "Button3"};
    // This also requires Memo1 to pass the Tab key on; an editor that inserted a tab character
    // would keep the focus and break the ring.
    QTest::newRow("data page") << "tabKekka" << QStringList{"Button2", "Memo1", "Button2"};
}

void WindowTest::tabOrder()
{
    QFETCH(QString, page);
    QFETCH(QStringList, order);
    m_form->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // code below dereferences it.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->TabControl1->setCurrentWidget(find(page.toLatin1().constData()));

    find(order.front().toLatin1().constData())->setFocus(Qt::TabFocusReason);
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < order.size(); ++i) {
        // Each key goes to the widget that has the focus now, so the list records the path really
        // taken, even where it departs from the expected one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, order);
}

void WindowTest::navigation_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("to");

    QTest::newRow("勝負") << "tabMain"
                          << "btnFight"
                          << "tabSetting";
    QTest::newRow("今までの結果") << "tabMain"
                                  << "Button1"
                                  << "tabKekka";
    QTest::newRow("back from janken") << "tabSetting"
                                      << "Button3"
                                      << "tabMain";
    QTest::newRow("back from data") << "tabKekka"
                                    << "Button2"
                                    << "tabMain";
}

void WindowTest::navigation()
{
    QFETCH(QString, from);
    QFETCH(QString, button);
    QFETCH(QString, to);
    // A marker typed before the page change: going to another page must neither clear the input
    // nor, as checked at the end, reveal the weight label that starts hidden.
    m_form->edtWeigth->setText(QStringLiteral("60.5"));
    m_form->TabControl1->setCurrentWidget(find(from.toLatin1().constData()));

    find<QPushButton>(button.toLatin1().constData())->click();
    QCOMPARE(m_form->TabControl1->currentWidget(), find(to.toLatin1().constData()));
    QCOMPARE(m_form->edtWeigth->text(), QStringLiteral("60.5"));
    QVERIFY(m_form->lblWeigth->isHidden());
}

void WindowTest::onlyTheFourButtonsChangeThePage()
{
    m_form->edtWeigth->setText(QStringLiteral("300")); // refused: nothing is written
    m_environment.seconds = 1;                         // a draw: the buttons stay
    const char *others[] = {"btnKeep", "btnGu", "btnTyoki", "btnPa"};
    for (QWidget *page : {m_form->tabMain, m_form->tabSetting, m_form->tabKekka}) {
        // Each of the four buttons is clicked with each of the three pages current, 12 checks in
        // all. click() also works on a button whose page is not showing.
        m_form->TabControl1->setCurrentWidget(page);
        for (const char *name : others) {
            find<QPushButton>(name)->click();
            QCOMPARE(m_form->TabControl1->currentWidget(), page);
        }
    }
}

void WindowTest::enlargingMovesNothingButTheMemo()
{
    QHash<QWidget *, QRect> before;
    for (QWidget *page : {m_form->tabMain, m_form->tabSetting, m_form->tabKekka}) {
        // Direct children only: the inner parts of Memo1, such as its viewport, rightly change
        // size along with it.
        for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            before.insert(child, child->geometry());
    }
    m_form->resize(600, 800);
    for (QWidget *page : {m_form->tabMain, m_form->tabSetting, m_form->tabKekka}) {
        m_form->TabControl1->setCurrentWidget(page); // lays the page out
        QCOMPARE(page->size(), QSize(600, 800));
    }
    // Compared only after the loop above has made each page current, because a page that is not
    // showing may still have its old layout.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Memo1 follows the width, from 342 to 600, but keeps its height of 393 although the
        // window grows from 514 to 800.
        const QRect expected = it.key() == m_form->Memo1 ? QRect(0, 0, 600, 393) : it.value();
        QCOMPARE(it.key()->geometry(), expected);
    }
}

void WindowTest::startDay_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QChar>("separator"); // overrides the locale's when set
    QTest::addColumn<QString>("text");

    QTest::newRow("10 July 2018") << QDate(2018, 7, 10) << "ja_JP" << QChar() << "2018/7/10";
    QTest::newRow("5 January 2019") << QDate(2019, 1, 5) << "ja_JP" << QChar() << "2019/1/5";
    QTest::newRow("dash separator") << QDate(2018, 7, 10) << "ja_JP" << QChar(u'-') << "2018-7-10";
    QTest::newRow("Swedish locale") << QDate(2018, 7, 10) << "sv_SE" << QChar() << "2018-7-10";
    // German dates begin with the day, yet the expected text begins with the year: only the
    // separator comes from the locale, while the order and the lack of leading zeros stay fixed.
    QTest::newRow("German locale") << QDate(2018, 7, 10) << "de_DE" << QChar() << "2018.7.10";
    // Its pattern holds a right-to-left mark before each "/".
    QTest::newRow("Arabic locale") << QDate(2018, 7, 10) << "ar_EG" << QChar() << "2018/7/10";
    QTest::newRow("Korean locale") << QDate(2018, 7, 10) << "ko_KR" << QChar() << "2018.7.10";
    QTest::newRow("Bulgarian locale") << QDate(2018, 7, 10) << "bg_BG" << QChar() << "2018.7.10";
    QTest::newRow("C locale") << QDate(2018, 7, 10) << "C" << QChar() << "2018/7/10";
}

void WindowTest::startDay()
{
    QFETCH(QDate, date);
    QFETCH(QString, locale);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    // One second before midnight, so the two seconds added later lead to 00:00:01 on the next day.
    m_environment.localNow = QDateTime(date, QTime(23, 59, 59));
    m_environment.settings = RegionalSettings::fromLocale(QLocale(locale));
    // A null QChar in the row means that the locale's own separator is kept.
    if (!separator.isNull())
        m_environment.settings.dateSeparator = separator;
    // The form from init() has already set its label from the default environment, so the new date
    // and settings need a new form.
    build();

    QCOMPARE(m_form->lblDay->text(), text);
    QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabMain);
    // Set once: the label keeps the start day after midnight.
    m_environment.localNow = m_environment.localNow.addSecs(2);
    // Leaving the main page and coming back gives the label an occasion to be refreshed, which
    // must not happen.
    m_form->btnFight->click();
    m_form->Button3->click();
    QCOMPARE(m_form->lblDay->text(), text);
}

void WindowTest::errorsInAHandlerAreShownAndTheLoopGoesOn()
{
    // Saving reads the clock after the check has passed and the labels are set.
    m_form->edtWeigth->setText(QStringLiteral("60.5"));
    m_form->edtHeigth->setText(QStringLiteral("1.65"));
    // Set only now, when the form is already built, so that it is the save that meets the failure.
    m_environment.clockFailure = std::make_exception_ptr(std::runtime_error("時計が読めません"));
    // The simulated click is delivered as events through the application, which can catch what the
    // handler throws. click() would call the handler directly, and the exception would come out in
    // this test.
    QTest::mouseClick(m_form->btnKeep, Qt::LeftButton);
    // An int is not a std::exception and has no message, so this failure is recorded as an empty
    // string.
    m_environment.clockFailure = std::make_exception_ptr(42);
    QTest::mouseClick(m_form->btnKeep, Qt::LeftButton);

    QCOMPARE(m_application.errors, (QStringList{"時計が読めません", ""}));
    // The label was set before the clock was read, so it shows the new weight, with two decimals,
    // although the save failed.
    QCOMPARE(m_form->lblWeigth->text(), QStringLiteral("あなたの体重 60.50 kg"));
    // The loop goes on.
    QTest::mouseClick(m_form->btnFight, Qt::LeftButton);
    QCOMPARE(m_form->TabControl1->currentWidget(), m_form->tabSetting);
}

void WindowTest::errorsDuringStartUpAreShown()
{
    // A separate environment, so the form that init() built does not get this failure.
    FakeEnvironment environment;
    environment.clockFailure = std::make_exception_ptr(std::runtime_error("時計が読めません"));
    // A failure during start-up still gives exit code 0; it shows only in the recorded errors.
    QCOMPARE(RunMainWindow(m_application, environment), 0);
    QCOMPARE(m_application.errors, QStringList{"時計が読めません"});
}

// QTEST_MAIN creates its test object without arguments, but WindowTest can only be constructed
// with a RecordingApplication.
RECORDING_APPLICATION_MAIN(WindowTest)
#include "tst_window.moc"
