// A Qt program that shows a bare window of the test window's size and quits.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(392, 244);
  window.show();
  QTimer::singleShot(0, [] { QApplication::quit(); });
  return app.exec();
}
