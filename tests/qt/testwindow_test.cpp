// The real test window on Qt's offscreen platform.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "forms/qt/QtWidgetSet.h"
#include "testapp/Unit1.h"

using namespace aafpack;

class TestWindow : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    widgets_ = std::make_unique<TQtWidgetSet>(0, nullptr);
    application_ = std::make_unique<TApplication>(*widgets_);
    form_ = nullptr;
    application_->CreateForm(form_);
    window_ = TQtWidgetSet::WidgetOf(*form_);
    QVERIFY(window_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
  }
  void cleanup() {
    application_.reset();
    widgets_.reset();
  }

  void windowTakesItsStoredSettings() {
    QCOMPARE(window_->size(), QSize(392, 244));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QCOMPARE(window_->windowTitle(), QStringLiteral("AAFProductIdent Test Form"));
    QVERIFY(window_->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window_->windowFlags() & Qt::WindowMinimizeButtonHint));

    auto* memo = qobject_cast<QPlainTextEdit*>(TQtWidgetSet::WidgetOf(*form_->Memo));
    QVERIFY(memo);
    QCOMPARE(memo->geometry(), QRect(0, 0, 392, 153));
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->font().pixelSize(), 11);
    QVERIFY(memo->font().fixedPitch());

    auto* button = qobject_cast<QPushButton*>(TQtWidgetSet::WidgetOf(*form_->Button1));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Try Version"));
    QCOMPARE(button->geometry(), QRect(296, 112, 75, 25));
    QVERIFY(memo->geometry().contains(button->geometry()));
    QCOMPARE(window_->childAt(300, 120), button);  // in front of the memo

    auto* label = qobject_cast<QLabel*>(TQtWidgetSet::WidgetOf(*form_->Label1));
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->geometry(), QRect(16, 160, 361, 73));
    QCOMPARE(label->font().pixelSize(), 11);
    QVERIFY(label->text().startsWith(QStringLiteral("If you have UseExeName checked")));
  }

  void memoShowsTheReportAndAClickShowsItAgain() {
    auto* memo = qobject_cast<QPlainTextEdit*>(TQtWidgetSet::WidgetOf(*form_->Memo));
    auto* button = qobject_cast<QPushButton*>(TQtWidgetSet::WidgetOf(*form_->Button1));
    const QString report = QStringLiteral(
        "Company name: \nProduct name: \nUID: \nProduct Version string     1.0.0.0\n"
        "Product Version primary:   1\nProduct Version secondary: 0\n"
        "Product Version teritiary: 0\n");
    QCOMPARE(memo->toPlainText(), report);

    memo->setPlainText(QStringLiteral("typed by the user"));
    QCOMPARE(form_->Memo->Lines()->Strings(), std::vector<std::string>{"typed by the user"});
    QString clicked = report;
    clicked.replace(QStringLiteral("1.0.0.0"), QStringLiteral("2.9.3.4"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(memo->toPlainText(), clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(memo->toPlainText(), clicked);
  }

 private:
  std::unique_ptr<TQtWidgetSet> widgets_;
  std::unique_ptr<TApplication> application_;
  TTestForm* form_ = nullptr;
  QWidget* window_ = nullptr;
};

QTEST_MAIN(TestWindow)
#include "testwindow_test.moc"
