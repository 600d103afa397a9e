// The test window written by hand in Qt: the same three controls, texts,
// fonts and report, without the component model; it quits once shown.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {
// The style hints guide Qt to a similar face where the named one is not installed.
QFont Font(const char* face, bool fixed) {
  QFont font(QString::fromLatin1(face));
  font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
  font.setFixedPitch(fixed);
  // The size is in pixels, not points, so the text does not grow with the screen's resolution
  // setting.
  font.setPixelSize(11);
  return font;
}
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // CustomizeWindowHint drops the default decorations, so only the title and the close button that
  // are named here are asked for.
  QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint);
  window.setWindowTitle(QStringLiteral("AAFProductIdent Test Form"));
  window.move(141, 283);
  window.setFixedSize(392, 244);
  window.setFont(Font("MS Sans Serif", false));
  // The controls are children of the window, which deletes them when it leaves main's scope.
  auto* label = new QLabel(
      QStringLiteral("If you have UseExeName checked, the component uses the application name "
                     "stored in the application.\n\nIf you have UseExeVersionString checked the "
                     "same is true, if not and you will get Tarvex's version string instead."),
      &window);
  label->setGeometry(16, 160, 361, 73);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* memo = new QPlainTextEdit(&window);
  memo->setGeometry(0, 0, 392, 153);
  memo->setFont(Font("Courier", true));
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setPlainText(QStringLiteral(
      "Company name: Kestrin Software Corporation\nProduct name: Enterprise\n"
      "UID: {11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}\nProduct Version string     1.0.0.1237\n"
      "Product Version primary:   1\nProduct Version secondary: 0\n"
      "Product Version teritiary: 0\n"));
  // Created after the memo, the button is stacked above it: it spans 296 to 371 across and 112 to
  // 137 down, inside the memo's 392 by 153.
  auto* button = new QPushButton(QStringLiteral("Try Version"), &window);
  button->setGeometry(296, 112, 75, 25);
  window.show();
  // The timer fires once exec runs the event loop; a quit called directly here would come before
  // the loop and have no effect.
  QTimer::singleShot(0, [] { QApplication::quit(); });
  return app.exec();
}
