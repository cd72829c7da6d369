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

TVariantsForm::TVariantsForm(Toolkit& toolkit, PrinterDialog& printerDialog,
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

    QLabel* count = AddLabel(this, "Label1", QStringLiteral("Число вариантов:"), 16, 19);
    SpinBox1_ = AddSpinBox(this, "SpinBox1", 1, kMostVariants, defaults.count, 192, 16, 81);
    QLabel* first = AddLabel(this, "Label2", QStringLiteral("Номер первого варианта:"), 16, 51);
    SpinBox2_ = AddSpinBox(this, "SpinBox2", 1, static_cast<int>(kMostVariantNumber),
                           static_cast<int>(defaults.first), 192, 48, 81);
    CountChanged();
    QLabel* title = AddLabel(this, "Label3", QStringLiteral("Заголовок:"), 16, 83);
    Edit1_ = AddEdit(this, "Edit1", 88, 80, 273, 21);
    Edit1_->setText(defaults.title);
    count->setBuddy(SpinBox1_);
    first->setBuddy(SpinBox2_);
    title->setBuddy(Edit1_);
    CheckBox1_ = AddCheckBox(this, "CheckBox1", QStringLiteral("Ключ с ответами"), defaults.key, 16,
                             114, 249);
    CheckBox2_ = AddCheckBox(this, "CheckBox2", QStringLiteral("Решения в ключе"),
                             defaults.solutions, 32, 138, 233);
    CheckBox3_ = AddCheckBox(this, "CheckBox3", QStringLiteral("Ключ в отдельный файл PDF"), false,
                             32, 162, 233);
    CheckBox4_ =
        AddCheckBox(this, "CheckBox4", QStringLiteral("Два варианта на листе, если поместятся"),
                    defaults.twoUp, 16, 186, 345);
    AddLabel(this, "Label4", QStringLiteral("Список класса:"), 16, 215);
    Label5_ = AddFixedLabel(this, "Label5", QString(), 16, 233, 220, 17, false);
    QPushButton* list =
        AddButton(this, "Button5", QStringLiteral("Список класса..."), 254, 212, 115, 25);

    QPushButton* preview = AddButton(this, "Button1", QStringLiteral("Просмотр"), 8, 252, 75, 25);
    QPushButton* print = AddButton(this, "Button2", QStringLiteral("Печать..."), 91, 252, 75, 25);
    QPushButton* save =
        AddButton(this, "Button3", QStringLiteral("Сохранить PDF..."), 174, 252, 110, 25);
    QPushButton* close = AddButton(this, "Button4", QStringLiteral("Закрыть"), 294, 252, 75, 25);
    preview->setDefault(true);
    ConnectGuarded(toolkit_, this, preview, &QPushButton::clicked, [this] { Button1Click(); });
    ConnectGuarded(toolkit_, this, print, &QPushButton::clicked, [this] { Button2Click(); });
    ConnectGuarded(toolkit_, this, save, &QPushButton::clicked, [this] { Button3Click(); });
    ConnectGuarded(toolkit_, this, list, &QPushButton::clicked, [this] { Button5Click(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckBox1_, &QCheckBox::toggled, this, [this] { KeyChanged(); });
    connect(SpinBox1_, &QSpinBox::valueChanged, this, [this] { CountChanged(); });
    KeyChanged();
    Label5_->setText(students_.isEmpty() ? QStringLiteral("нет")
                                         : QStringLiteral("учеников: %1").arg(students_.size()));

    SetTabCycle({SpinBox1_, SpinBox2_, Edit1_, CheckBox1_, CheckBox2_, CheckBox3_, CheckBox4_, list,
                 preview, print, save, close});
    FitTexts(this);
    SpinBox1_->setFocus();
}

VariantsPrintout TVariantsForm::Printout() const {
    VariantsPrintout printout = defaults_;
    printout.count = SpinBox1_->value();
    printout.first = SpinBox2_->value();
    printout.title = Edit1_->text();
    printout.variants = true;
    printout.key = CheckBox1_->isChecked();
    printout.solutions = printout.key && CheckBox2_->isChecked();
    printout.twoUp = CheckBox4_->isChecked();
    printout.students = students_;
    return printout;
}

// The last variant printed keeps within the numbers `radix-tool variant` shows.
void TVariantsForm::CountChanged() {
    SpinBox2_->setMaximum(static_cast<int>(kMostVariantNumber) - SpinBox1_->value() + 1);
}

// A variant for each student of the list: the count follows it.
void TVariantsForm::Button5Click() {
    if (!toolkit_.ChooseFileToOpen(this, listDialog_)) {
        return;
    }
    QStringList students;
    QString error;
    if (!ReadStudentList(listDialog_.fileName, students, error)) {
        toolkit_.ShowMessage(this,
                             {QStringLiteral("Список класса прочитать не удалось: %1").arg(error),
                              kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
        return;
    }
    if (students.size() > kMostVariants) {
        toolkit_.ShowMessage(this, {QStringLiteral("В списке %1 учеников, а вариантов печатается "
                                                   "не больше %2")
                                        .arg(students.size())
                                        .arg(kMostVariants),
                                    kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
        return;
    }
    students_ = students;
    SpinBox1_->setValue(static_cast<int>(students_.size()));
    Label5_->setText(QStringLiteral("учеников: %1 (%2)")
                         .arg(students_.size())
                         .arg(QFileInfo(listDialog_.fileName).fileName()));
}

// The solutions and a key file of its own mean nothing without the key.
void TVariantsForm::KeyChanged() {
    CheckBox2_->setEnabled(CheckBox1_->isChecked());
    CheckBox3_->setEnabled(CheckBox1_->isChecked());
}

void TVariantsForm::Button1Click() {
    QPrinter printer(QPrinter::HighResolution);
    SetUpA4(printer, Edit1_->text());
    const VariantsPrintout printout = Printout();
    printerDialog_.ShowPreview(this, printer,
                               [&printout](QPrinter& shown) { PrintVariants(shown, printout); });
}

void TVariantsForm::Button2Click() {
    QPrinter printer(QPrinter::HighResolution);
    SetUpA4(printer, Edit1_->text());
    if (!printerDialog_.ChoosePrinter(this, printer)) {
        return;
    }
    if (PrintVariants(printer, Printout()) == 0) {
        toolkit_.ShowMessage(this, {QStringLiteral("Напечатать варианты не удалось"), kErrorCaption,
                                    MessageIcon::Error, Ok, Ok, Ok});
    }
}

void TVariantsForm::Button3Click() {
    if (pdfDialog_.fileName.isEmpty() && !Edit1_->text().isEmpty()) {
        pdfDialog_.fileName = QFileInfo(Edit1_->text()).completeBaseName() + QStringLiteral(".pdf");
    }
    if (!toolkit_.ChooseFileToSave(this, pdfDialog_)) {
        return;
    }
    VariantsPrintout printout = Printout();
    const bool keyApart = printout.key && CheckBox3_->isChecked();
    QString error;
    bool written = true;
    if (keyApart) {
        VariantsPrintout key = printout;
        printout.key = false;
        key.variants = false;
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
    static QtPrinterDialog printerDialog;
    auto* window = new TVariantsForm(toolkit, printerDialog, defaults, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace radix::ui
