// The real test window on Qt's offscreen platform.
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <sstream>

#include "forms/qt/QtWidgetSet.h"
#include "support/Report.h"
#include "testapp/Program.h"

using namespace aafpack;

namespace {
const QString kReport = QString::fromStdString(aafpack::testing::StoredReportText());
// Milliseconds to wait for the window: a limit that only a hang reaches.
constexpr int kWindowWait = 60000;
}  // namespace

// QtTest runs the private slots as tests, apart from cleanup. Tests that call Open work on the
// window it makes, through two sides: the form's controls in form_, and the Qt widgets behind them
// in window_, memo_ and button_.
class TestWindow : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this after each test, also after one that failed halfway. The application holds
  // on to the widget set, so it has to go first. Open sets the widget pointers anew.
  void cleanup() {
    application_.reset();
    widgets_.reset();
    form_ = nullptr;
  }

  void windowTakesItsStoredSettings() {
    // A failed QVERIFY leaves the slot at once, so the code below can use the widget pointers
    // without checking them.
    QVERIFY(Open(Unit1Description()));
    QCOMPARE(window_->size(), QSize(392, 244));
    // Equal limits are what keeps the user from resizing the window.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QCOMPARE(window_->windowTitle(), QStringLiteral("AAFProductIdent Test Form"));
    QVERIFY(window_->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window_->windowFlags() & Qt::WindowMinimizeButtonHint));

    QCOMPARE(memo_->geometry(), QRect(0, 0, 392, 153));
    QCOMPARE(memo_->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The stored font height is -11, and a negative height gives its size in pixels without the
    // sign.
    QCOMPARE(memo_->font().pixelSize(), 11);
    QVERIFY(memo_->font().fixedPitch());

    QCOMPARE(button_->text(), QStringLiteral("Try Version"));
    QCOMPARE(button_->geometry(), QRect(296, 112, 75, 25));
    QVERIFY(memo_->geometry().contains(button_->geometry()));
    // The point lies in both the button's and the memo's rectangle, and childAt gives the one on
    // top.
    QCOMPARE(window_->childAt(300, 120), button_);  // in front of the memo

    auto* label = qobject_cast<QLabel*>(TQtWidgetSet::WidgetOf(*form_->Label1));
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->geometry(), QRect(16, 160, 361, 73));
    QCOMPARE(label->font().pixelSize(), 11);
    QVERIFY(label->text().startsWith(QStringLiteral("If you have UseExeName checked")));
  }

  void eachAspectChangedAtRunTimeShows() {
    QVERIFY(Open(Unit1Description()));
    auto* label = qobject_cast<QLabel*>(TQtWidgetSet::WidgetOf(*form_->Label1));
    QVERIFY(label);
    form_->Button1->SetCaption(u"Other");
    QCOMPARE(button_->text(), QStringLiteral("Other"));
    form_->Button1->SetBounds(8, 16, 90, 30);
    QCOMPARE(button_->geometry(), QRect(8, 16, 90, 30));
    form_->Memo->Font()->SetHeight(-20);
    QCOMPARE(memo_->font().pixelSize(), 20);
    form_->Memo->SetColor(TColor{0x0000FF});  // red, as BGR
    QCOMPARE(memo_->palette().color(QPalette::Base), QColor(255, 0, 0));
    form_->Memo->SetWordWrap(false);
    QCOMPARE(memo_->lineWrapMode(), QPlainTextEdit::NoWrap);
    form_->Memo->SetScrollBars(ssBoth);
    QCOMPARE(memo_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    form_->Label1->SetWordWrap(false);
    QVERIFY(!label->wordWrap());
    // Both orders are set so that the result doesn't rest on the stored ones: button 0, memo 1.
    form_->Button1->SetTabOrder(0);
    form_->Memo->SetTabOrder(1);
    // Qt's focus chain also holds widgets that take no focus, such as a label. They are passed
    // over to find where the Tab key would go.
    QWidget* next = button_->nextInFocusChain();
    while (next && next->focusPolicy() == Qt::NoFocus)
      next = next->nextInFocusChain();
    QCOMPARE(next, static_cast<QWidget*>(memo_));
    // The opposite of the stored border: the minimise button appears and the two size limits part
    // again.
    form_->SetBorderStyle(bsSizeable);
    QVERIFY(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window_->minimumSize() != window_->maximumSize());
  }

  void memoShowsTheReportAndAClickShowsItAgain() {
    QVERIFY(Open(Unit1Description()));
    QCOMPARE(memo_->toPlainText(), kReport);
    // Changing the widget's text stands in for typing. The new text must arrive in the control's
    // Lines.
    memo_->setPlainText(QStringLiteral("typed by the user"));
    QCOMPARE(form_->Memo->Lines()->Strings(), std::vector<std::string>{"typed by the user"});
    QTest::mouseClick(button_, Qt::LeftButton);
    QCOMPARE(memo_->toPlainText(), kReport);
    // A second click must leave one report in the memo, not two.
    QTest::mouseClick(button_, Qt::LeftButton);
    QCOMPARE(memo_->toPlainText(), kReport);
  }

  void theKeyboardFollowsTheTabOrder() {
    QVERIFY(Open(Unit1Description()));
    window_->activateWindow();
    // A window that is not active has no focus widget, so the checks below need this wait.
    QVERIFY(QTest::qWaitForWindowActive(window_, kWindowWait));
    QCOMPARE(QApplication::focusWidget(), memo_);
    // Return is pressed at the end of the text. The report ends in 0 and a line break, so the new
    // line shows as a second break.
    memo_->moveCursor(QTextCursor::End);
    QTest::keyClick(memo_, Qt::Key_Return);
    QVERIFY(memo_->toPlainText().endsWith(QStringLiteral("0\n\n")));  // a line break
    // Tab has to leave the memo and not be typed into it, hence the check for a tab character
    // below.
    QTest::keyClick(memo_, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button_);
    QVERIFY(!memo_->toPlainText().contains(QLatin1Char('\t')));
    int clicks = 0;
    QObject::connect(button_, &QPushButton::clicked, [&] { ++clicks; });
    QTest::keyClick(button_, Qt::Key_Space);
    QTest::keyClick(button_, Qt::Key_Return);
    QCOMPARE(clicks, 2);
    // The line break typed above is gone, as the click wrote the report afresh.
    QCOMPARE(memo_->toPlainText(), kReport);
  }

  void withoutUseExeVersionStringAClickStoresTheVersion() {
    std::string description(Unit1Description());
    const std::string flag = "    UseExeVersionString = True\n";
    // Should the flag not be found, erase throws and the test fails here instead of running with
    // the flag still set.
    description.erase(description.find(flag), flag.size());
    QVERIFY(Open(description));
    QVERIFY(memo_->toPlainText().contains(QStringLiteral("string     7.0.4.0\n")));
    const QString clicked = QStringLiteral(
        "Product Version string     2.9.3.4\nProduct Version primary:   2\n"
        "Product Version secondary: 9\nProduct Version teritiary: 3\n");
    QTest::mouseClick(button_, Qt::LeftButton);
    QVERIFY(memo_->toPlainText().endsWith(clicked));
    QTest::mouseClick(button_, Qt::LeftButton);
    QVERIFY(memo_->toPlainText().endsWith(clicked));
    // Four of the seven line breaks belong to the text of the click, which leaves three before it.
    // A second click that added its lines again would make eleven.
    QCOMPARE(memo_->toPlainText().count(QLatin1Char('\n')), 7);
  }

  void aRefusedStoredValueShowsTheApplicationErrorAndEndsWithOne() {
    std::string description(Unit1Description());
    // One changed character spoils the GUID but leaves a well-formed string, so the description
    // still parses and the failure comes when the value is written.
    description.replace(description.find("{11A3CB7C"), 1, "(");
    // RunTestApplication gets a widget set of its own here, so the members stay empty and cleanup
    // has nothing to do.
    TQtWidgetSet widgets(0, nullptr);
    QString title, text;
    bool window_shown = false;
    // The message box blocks the call below until it is closed. The timer fires in the event loop
    // that runs meanwhile, notes the box's texts and accepts it, which lets the call return. A
    // visible top-level widget that is not a message box counts as the window.
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          title = box->windowTitle();
          text = box->text();
          box->accept();
        } else if (w->isVisible()) {
          window_shown = true;
        }
    });
    std::ostringstream err;
    // The result is the exit code, 1 for a start that failed.
    QCOMPARE(RunTestApplication(widgets, err, description), 1);
    QCOMPARE(title, QStringLiteral("Application Error"));
    const QString expected = QStringLiteral(
        "EReadError: Error reading AAFProductIdent1.AAFProductUIDString: Invalid GUID format");
    QCOMPARE(text, expected);
    QCOMPARE(QString::fromStdString(err.str()), expected + QLatin1Char('\n'));
    QVERIFY(!window_shown);
  }

 private:
  // Creates the test window from `description` and shows it.
  bool Open(std::string_view description) {
    widgets_ = std::make_unique<TQtWidgetSet>(0, nullptr);
    application_ = std::make_unique<TApplication>(*widgets_);
    application_->CreateForm(form_, description);
    window_ = TQtWidgetSet::WidgetOf(*form_);
    memo_ = qobject_cast<QPlainTextEdit*>(TQtWidgetSet::WidgetOf(*form_->Memo));
    button_ = qobject_cast<QPushButton*>(TQtWidgetSet::WidgetOf(*form_->Button1));
    // The casts give null for a widget of another class, so a wrong backend widget fails the test
    // before the window is shown.
    if (!window_ || !memo_ || !button_) return false;
    window_->show();
    return QTest::qWaitForWindowExposed(window_, kWindowWait);
  }

  // Declared before the application, so it is also destroyed after it when cleanup has not run.
  std::unique_ptr<TQtWidgetSet> widgets_;
  std::unique_ptr<TApplication> application_;
  TTestForm* form_ = nullptr;
  QWidget* window_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QPushButton* button_ = nullptr;
};

// Supplies main with a QApplication. Q_OBJECT stands in a source file here, so its generated code
// has to be included below.
QTEST_MAIN(TestWindow)
#include "testwindow_test.moc"
