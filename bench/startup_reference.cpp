// The yardstick for the program's start-up: a Qt program that shows one bare dialog of the
// mode dialog's size and nothing else; with --label the dialog holds one line of text, which
// is what it costs to draw any text at all (the font database and the first glyphs); with
// --controls it holds the mode dialog's own controls (a group box, two radio buttons, two
// buttons, the same texts and places) in Qt's default font.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

int main(int argc, char* argv[]) {
    bool withLabel = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    bool withControls = argc > 1 && std::strcmp(argv[1], "--controls") == 0;
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Startup reference"));
    dialog.setFixedSize(213, 151);
    if (withLabel) {
        new QLabel(QStringLiteral("Выход"), &dialog);
    }
    if (withControls) {
        (new QGroupBox(QStringLiteral("Установить режим"), &dialog))->setGeometry(16, 8, 185, 97);
        auto* student = new QRadioButton(QStringLiteral("Выполнить работу"), &dialog);
        student->setGeometry(40, 40, 113, 17);
        student->setChecked(true);
        (new QRadioButton(QStringLiteral("Администрирование"), &dialog))
            ->setGeometry(40, 72, 129, 17);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setGeometry(27, 116, 75, 25);
        ok->setDefault(true);
        (new QPushButton(QStringLiteral("Выход"), &dialog))->setGeometry(117, 116, 75, 25);
    }
    dialog.show();
    return app.exec();
}
