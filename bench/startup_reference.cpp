// The yardstick for the program's start-up: a Qt program that shows one bare dialog of the
// mode dialog's size and nothing else.
#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Startup reference"));
    dialog.setFixedSize(213, 151);
    dialog.show();
    return app.exec();
}
