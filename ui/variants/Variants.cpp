/*
 * Runs a fixed-size dialog that turns its fields into a VariantsPrintout and hands it to
 * PrintVariants or WriteVariantsPdf. The constructor fills the controls from the defaults and only
 * then connects their signals, so it calls CountChanged and KeyChanged itself. Printout rebuilds
 * the request from the controls whenever Preview, Print or SavePdf runs, so each works on the
 * values shown at that moment. The class list is kept outside the controls, in students_, and
 * choosing one also sets the count. A failure to read, print or save ends in a message and leaves
 * the dialog open.
 */
#include "ui/variants/Variants.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>

#include "core/work/paper_variant.h"
#include "ui/common/controls.h"
#include "ui/common/failure_report.h"

namespace radix::ui {
namespace {

const QString kErrorCaption = QStringLiteral("Ошибка");

// The range is set before the value because a spin box clamps its value to the range in force,
// which starts as 0 to 99.
QSpinBox* AddSpinBox(QWidget* parent, const char* name, int least, int most, int value, int x,
                     int y, int width) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(least, most);
    box->setValue(value);
    box->setGeometry(x, y, width, 21);
    return box;
}

QCheckBox* AddCheckBox(QWidget* parent, const char* name, const QString& text, bool checked, int x,
                       int y, int width) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    box->setGeometry(x, y, width, 17);
    return box;
}

void SetUpA4(QPrinter& printer, const QString& title) {
    printer.setDocName(title);
    AskForA4(printer);
}

}  // namespace

VariantsDialog::VariantsDialog(Toolkit& toolkit, PrinterDialog& printerDialog,
                               const VariantsPrintout& defaults, QWidget* parent)
    : QDialog(parent),
      toolkit_(toolkit),
      printerDialog_(printerDialog),
      defaults_(defaults),
      students_(defaults.students),
      pdfDialog_{QString(), QStringLiteral("Файлы PDF (*.pdf)|*.pdf|Все файлы (*.*)|*.*"),
                 QString(), true},
      listDialog_{QString(),
                  QStringLiteral("Списки класса (*.txt)|*.txt|Файлы результатов (*.dat)|*.dat|"
                                 "Все файлы (*.*)|*.*"),
                  QString(), false} {
    SetUpFixedDialog(this, "VariantsForm", QStringLiteral("Варианты для печати"), 377, 285);

    QLabel* count = AddLabel(this, "countLabel", QStringLiteral("Число вариантов:"), 16, 19);
    variantCount_ = AddSpinBox(this, "variantCount", 1, kMostVariants, defaults.count, 192, 16, 81);
    QLabel* first = AddLabel(this, "firstLabel", QStringLiteral("Номер первого варианта:"), 16, 51);
    firstVariant_ = AddSpinBox(this, "firstVariant", 1, static_cast<int>(kMostVariantNumber),
                               static_cast<int>(defaults.first), 192, 48, 81);
    // The valueChanged connection is made further down, so the limit for the starting count has to
    // be set by hand here.
    CountChanged();
    QLabel* title = AddLabel(this, "titleLabel", QStringLiteral("Заголовок:"), 16, 83);
    titleEdit_ = AddEdit(this, "titleEdit", 88, 80, 273, 21);
    titleEdit_->setText(defaults.title);
    count->setBuddy(variantCount_);
    first->setBuddy(firstVariant_);
    title->setBuddy(titleEdit_);
    keyBox_ =
        AddCheckBox(this, "keyBox", QStringLiteral("Ключ с ответами"), defaults.key, 16, 114, 249);
    solutionsBox_ = AddCheckBox(this, "solutionsBox", QStringLiteral("Решения в ключе"),
                                defaults.solutions, 32, 138, 233);
    keyApartBox_ = AddCheckBox(this, "keyApartBox", QStringLiteral("Ключ в отдельный файл PDF"),
                               false, 32, 162, 233);
    twoUpBox_ =
        AddCheckBox(this, "twoUpBox", QStringLiteral("Два варианта на листе, если поместятся"),
                    defaults.twoUp, 16, 186, 345);
    AddLabel(this, "classListLabel", QStringLiteral("Список класса:"), 16, 215);
    classListShown_ = AddFixedLabel(this, "classListShown", QString(), 16, 233, 220, 17, false);
    QPushButton* list =
        AddButton(this, "classListButton", QStringLiteral("Список класса..."), 254, 212, 115, 25);

    QPushButton* preview =
        AddButton(this, "previewButton", QStringLiteral("Просмотр"), 8, 252, 75, 25);
    QPushButton* print =
        AddButton(this, "printButton", QStringLiteral("Печать..."), 91, 252, 75, 25);
    QPushButton* save =
        AddButton(this, "savePdfButton", QStringLiteral("Сохранить PDF..."), 174, 252, 110, 25);
    QPushButton* close =
        AddButton(this, "closeButton", QStringLiteral("Закрыть"), 294, 252, 75, 25);
    preview->setDefault(true);
    ConnectGuarded(toolkit_, this, preview, &QPushButton::clicked, [this] { Preview(); });
    ConnectGuarded(toolkit_, this, print, &QPushButton::clicked, [this] { Print(); });
    ConnectGuarded(toolkit_, this, save, &QPushButton::clicked, [this] { SavePdf(); });
    ConnectGuarded(toolkit_, this, list, &QPushButton::clicked, [this] { ChooseClassList(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(keyBox_, &QCheckBox::toggled, this, [this] { KeyChanged(); });
    connect(variantCount_, &QSpinBox::valueChanged, this, [this] { CountChanged(); });
    // The box got its state before toggled was connected, so the two boxes that depend on it are
    // brought into line here.
    KeyChanged();
    // Students passed in with the defaults come without a file name, so only their number is
    // shown; ChooseClassList adds the name.
    classListShown_->setText(students_.isEmpty()
                                 ? QStringLiteral("нет")
                                 : QStringLiteral("учеников: %1").arg(students_.size()));

    SetTabCycle({variantCount_, firstVariant_, titleEdit_, keyBox_, solutionsBox_, keyApartBox_,
                 twoUpBox_, list, preview, print, save, close});
    FitTexts(this);
    variantCount_->setFocus();
}

// Starts from a copy of defaults_, so what has no control here, such as the work itself, reaches
// the printout unchanged.
VariantsPrintout VariantsDialog::Printout() const {
    VariantsPrintout printout = defaults_;
    printout.count = variantCount_->value();
    printout.first = firstVariant_->value();
    printout.title = titleEdit_->text();
    printout.variants = true;
    printout.key = keyBox_->isChecked();
    // A disabled box keeps its tick, so the solutions box counts only together with the key.
    printout.solutions = printout.key && solutionsBox_->isChecked();
    printout.twoUp = twoUpBox_->isChecked();
    printout.students = students_;
    return printout;
}

// The last variant printed keeps within the numbers `radix-tool variant` shows.
void VariantsDialog::CountChanged() {
    // With 30 variants the highest first number is kMostVariantNumber - 29, which makes the last
    // one kMostVariantNumber exactly. Lowering the maximum also pulls down a first number that is
    // now too high, so raising the count can change that field.
    firstVariant_->setMaximum(static_cast<int>(kMostVariantNumber) - variantCount_->value() + 1);
}

// A variant for each student of the list: the count follows it.
void VariantsDialog::ChooseClassList() {
    if (!toolkit_.ChooseFileToOpen(this, listDialog_)) {
        return;
    }
    // Read into a local list, so that a file that cannot be read or is too long leaves the earlier
    // list, its label and the count as they were.
    QStringList students;
    QString error;
    if (!ReadStudentList(listDialog_.fileName, students, error)) {
        toolkit_.ShowMessage(this,
                             {QStringLiteral("Список класса прочитать не удалось: %1").arg(error),
                              kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
        return;
    }
    // Checked before the count is set: the spin box would silently clamp a larger number, and the
    // last students would get no variant.
    if (students.size() > kMostVariants) {
        toolkit_.ShowMessage(this, {QStringLiteral("В списке %1 учеников, а вариантов печатается "
                                                   "не больше %2")
                                        .arg(students.size())
                                        .arg(kMostVariants),
                                    kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
        return;
    }
    students_ = students;
    // Setting the value fires valueChanged when the count differs, and CountChanged then adjusts
    // the limit of the first number. The user may still change the count afterwards; numbers
    // beyond the list are printed without a name.
    variantCount_->setValue(static_cast<int>(students_.size()));
    classListShown_->setText(QStringLiteral("учеников: %1 (%2)")
                                 .arg(students_.size())
                                 .arg(QFileInfo(listDialog_.fileName).fileName()));
}

// The solutions and a key file of its own mean nothing without the key.
void VariantsDialog::KeyChanged() {
    solutionsBox_->setEnabled(keyBox_->isChecked());
    keyApartBox_->setEnabled(keyBox_->isChecked());
}

void VariantsDialog::Preview() {
    QPrinter printer(QPrinter::HighResolution);
    SetUpA4(printer, titleEdit_->text());
    const VariantsPrintout printout = Printout();
    // The callback holds the printout by reference, so it must not be called after this method
    // returns. It lays everything out anew on whatever printer it is given.
    printerDialog_.ShowPreview(this, printer,
                               [&printout](QPrinter& shown) { PrintVariants(shown, printout); });
}

void VariantsDialog::Print() {
    QPrinter printer(QPrinter::HighResolution);
    SetUpA4(printer, titleEdit_->text());
    if (!printerDialog_.ChoosePrinter(this, printer)) {
        return;
    }
    // PrintVariants gives the number of pages, and 0 only when painting on the printer could not
    // begin.
    if (PrintVariants(printer, Printout()) == 0) {
        toolkit_.ShowMessage(this, {QStringLiteral("Напечатать варианты не удалось"), kErrorCaption,
                                    MessageIcon::Error, Ok, Ok, Ok});
    }
}

void VariantsDialog::SavePdf() {
    // The title serves as a suggestion only while no file name is set, so a name chosen earlier in
    // this window is offered again.
    if (pdfDialog_.fileName.isEmpty() && !titleEdit_->text().isEmpty()) {
        pdfDialog_.fileName =
            QFileInfo(titleEdit_->text()).completeBaseName() + QStringLiteral(".pdf");
    }
    if (!toolkit_.ChooseFileToSave(this, pdfDialog_)) {
        return;
    }
    VariantsPrintout printout = Printout();
    const bool keyApart = printout.key && keyApartBox_->isChecked();
    QString error;
    bool written = true;
    if (keyApart) {
        // The copy is taken while printout.key is still true; after the two changes one request
        // holds only the variants and the other only the key. A request without variants is laid
        // out in portrait, one sheet a page, even when twoUp is set.
        VariantsPrintout key = printout;
        printout.key = false;
        key.variants = false;
        // The key is written only after the variants succeed, so error describes the first write
        // that failed. If the key fails, the variants file already written stays.
        written = WriteVariantsPdf(pdfDialog_.fileName, printout, error) &&
                  WriteVariantsPdf(SeparateKeyFile(pdfDialog_.fileName), key, error);
    } else {
        written = WriteVariantsPdf(pdfDialog_.fileName, printout, error);
    }
    if (!written) {
        toolkit_.ShowMessage(this, {QStringLiteral("Сохранить файл не удалось\n%1").arg(error),
                                    kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
    }
}

QDialog* MakeVariantsWindow(Toolkit& toolkit, const VariantsPrintout& defaults, QWidget* parent) {
    // The window keeps a reference to the print dialog and outlives this call, so the dialog has
    // to be static; successive windows share it.
    static QtPrinterDialog printerDialog;
    auto* window = new VariantsDialog(toolkit, printerDialog, defaults, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace radix::ui
