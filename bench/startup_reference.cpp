// The yardstick for the program's start-up: a Qt program that shows one bare dialog of the
// mode dialog's size and nothing else; with --label the dialog holds one line of text, which
// is what it costs to draw any text at all (the font database and the first glyphs).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <cstring>

int main(int argc, char* argv[]) {
    bool withLabel = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Startup reference"));
    dialog.setFixedSize(213, 151);
    if (withLabel) {
        new QLabel(QStringLiteral("Выход"), &dialog);
    }
    dialog.show();
    return app.exec();
}
