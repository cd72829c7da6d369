#include "ui/start/Rezim.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "ui/admin/Admin.h"
#include "ui/common/about.h"
#include "ui/common/controls.h"
#include "ui/common/keyboard_focus.h"
#include "ui/common/qt_toolkit.h"
#include "ui/common/results_window.h"
#include "ui/common/screen_reader.h"
#include "ui/common/text.h"
#include "ui/common/text_field_accessible.h"
#include "ui/start/program_icon.h"
#include "ui/start/radix_application.h"
#include "ui/start/variants_command.h"
#include "ui/student/Per1.h"
#include "ui/student/Work.h"

namespace radix::ui {

TOKBottomDlg::TOKBottomDlg(QWidget* parent) : QDialog(parent) {
    SetUpFixedDialog(this, "OKBottomDlg", QStringLiteral("Выберите режим работы"), 213, 151);

    AddGroupBox(this, "XPGroupBox1", QStringLiteral("Установить режим"), 16, 8, 185, 97);
    QRadioButton* student =
        AddRadioButton(this, "XPRadioButton1", QStringLiteral("Выполнить работу"), 40, 40, 113, 17);
    XPRadioButton2_ = AddRadioButton(this, "XPRadioButton2", QStringLiteral("Администрирование"),
                                     40, 72, 129, 17);
    student->setChecked(true);

    QPushButton* ok = AddButton(this, "OKBtn", QStringLiteral("OK"), 27, 116, 75, 25);
    ok->setDefault(true);
    QPushButton* cancel = AddButton(this, "CancelBtn", QStringLiteral("Выход"), 117, 116, 75, 25);
    connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);

    // The dialog opens on OK: a screen reader hears with it which mode it starts.
    auto tellMode = [ok, student] {
        ok->setAccessibleDescription(
            QStringLiteral("Установить режим: %1")
                .arg(student->isChecked() ? student->text() : QStringLiteral("Администрирование")));
    };
    tellMode();
    connect(student, &QRadioButton::toggled, this, tellMode);

    SetTabCycle({ok, cancel, student, XPRadioButton2_});
    FitTexts(this);
    ok->setFocus();
}

void TOKBottomDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        CentreOnScreen(this);
    }
}

void TOKBottomDlg::OKBtnClick() {
    // Hidden, not closed: the dialog stays the main window until the program ends.
    hide();
    const std::function<QWidget*()>& chosen =
        XPRadioButton2_->isChecked() ? administration_ : student_;
    if (chosen) {
        chosen()->show();
    }
}

void TOKBottomDlg::reject() {
    close();
}

void TOKBottomDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    done(QDialog::Rejected);
}

ProgramWindows::ProgramWindows(Toolkit& toolkit)
    : toolkit_(toolkit), modeDialog_(std::make_unique<TOKBottomDlg>()) {
    modeDialog_->SetMainWindows([this] { return form2(); }, [this] { return form1(); });
}

// The mode dialog needs none, so they are loaded with the first main window or for the
// command line.
void LoadQtTranslations() {
    // Once for each application object: the command line may be read under one of its own.
    static QPointer<QTranslator> translator;
    if (translator.isNull()) {
        translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"),
                             QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
        }
    }
}

void ProgramWindows::Start(StartMode mode, const std::vector<HostPath>& files) {
    if (mode != StartMode::Results) {
        Start(mode, files.empty() ? HostPath() : files.front());
        return;
    }
    LoadQtTranslations();
    QMainWindow* results = OpenResultsWindow(toolkit_, files);
    if (results == nullptr) {
        // Once the event loop runs: exit() before it would be lost.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
        return;
    }
    QObject::connect(results, &QObject::destroyed, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
}

void ProgramWindows::Start(StartMode mode, const HostPath& workFile) {
    switch (mode) {
        case StartMode::Student:
            form1()->SetStartWork(workFile);
            form1()->show();
            return;
        case StartMode::Administration:
            form2()->SetStartWork(workFile);
            form2()->show();
            return;
        case StartMode::Results:
            Start(mode, std::vector<HostPath>{workFile});
            return;
        case StartMode::Choose:
            break;
    }
    modeDialog_->show();
}

TForm2* ProgramWindows::form2() {
    if (!form2_) {
        LoadQtTranslations();
        form2_ = std::make_unique<TForm2>(toolkit_);
        form2_->SetModeDialog(modeDialog_.get());
        form2_->SetAboutBox(aboutBox());
    }
    return form2_.get();
}

TForm1* ProgramWindows::form1() {
    if (!form1_) {
        LoadQtTranslations();
        form1_ = std::make_unique<TForm1>(toolkit_);
        form1_->SetModeDialog(modeDialog_.get());
        form1_->SetAboutBox(aboutBox());
        form1_->SetParametersDialog(parameters());
    }
    return form1_.get();
}

TAboutBox* ProgramWindows::aboutBox() {
    if (!aboutBox_) {
        aboutBox_ = std::make_unique<TAboutBox>(toolkit_);
    }
    return aboutBox_.get();
}

TOKBottomDlg1* ProgramWindows::parameters() {
    if (!parameters_) {
        parameters_ = std::make_unique<TOKBottomDlg1>();
    }
    return parameters_.get();
}

ProgramWindows::~ProgramWindows() = default;

QFont ProgramFont() {
    // Fonts with the widths the layouts were made for (those of MS Sans Serif), before the
    // desktop's own sans font. The first is asked for by name: asking for MS Sans Serif itself,
    // which no Linux machine has, makes every start search the fonts for it in vain.
    QFont::insertSubstitutions(
        QStringLiteral("Liberation Sans"),
        {QStringLiteral("Arimo"), QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
    QFont font(QStringLiteral("Liberation Sans"), 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void SetUpApplication(QApplication& app) {
    app.setQuitOnLastWindowClosed(false);
    app.setFont(ProgramFont());
    // Russian in whatever the program and Qt's dialogs format, whatever the desktop's language.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    KeepKeyboardOnWindows(app);
    HighlightMenusForTheKeyboard(app);
    SpeakFieldsEnteredByTab();
    TellPagesByName();
    ReadFieldsWhole();
}

namespace {

void Name(QCoreApplication& app) {
    // No display name: Qt would append it to every window title.
    app.setApplicationName(QStringLiteral("radix"));
    app.setApplicationVersion(kProgramVersion);
}

CommandLineRequest ReadArguments(int argc, char* argv[]) {
    if (argc <= 1) {
        return {};
    }
    LoadQtTranslations();
    return ReadCommandLine(ArgumentBytes(argc, argv));
}

// Qt without a display stops the program with advice to reinstall it, in English: wrong, and
// not for a teacher. A platform named for Qt (offscreen, a test's) is taken as it is.
bool HasDisplay(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0) {
            return true;
        }
    }
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

const char* const kNoDisplay =
    "Программе нужен графический рабочий стол, а его нет: не заданы ни DISPLAY, ни "
    "WAYLAND_DISPLAY.\nЗапустите её из сеанса рабочего стола или укажите экран, например: "
    "DISPLAY=:0 radix\n";

int Answer(const CommandLineRequest& request) {
    std::fputs(request.text.toLocal8Bit().constData(),
               request.action == CommandLineRequest::Action::Print ? stdout : stderr);
    return request.exitStatus;
}

}  // namespace

int RunProgram(int argc, char* argv[]) {
    if (argc > 1) {
        // Help, version and wrong usage are answered before the display is reached, so that
        // they work in a terminal without one. Arguments that may be the windowing system's
        // own wait for the application that takes them out.
        bool variantsAsked = false;
        {
            int coreArgc = argc;
            QCoreApplication core(coreArgc, argv);
            Name(core);
            CommandLineRequest request = ReadArguments(argc, argv);
            if (request.action == CommandLineRequest::Action::Print ||
                (request.action == CommandLineRequest::Action::Fail &&
                 !MayHoldToolkitOptions(ArgumentBytes(argc, argv)))) {
                return Answer(request);
            }
            variantsAsked = request.action == CommandLineRequest::Action::WriteVariants;
        }
        if (variantsAsked) {
            return RunVariantsCommand(argc, argv);
        }
    }
    if (!HasDisplay(argc, argv)) {
        std::fputs(QString::fromUtf8(kNoDisplay).toLocal8Bit().constData(), stderr);
        return 1;
    }
    RadixApplication app(argc, argv);
    Name(app);
    CommandLineRequest request = ReadArguments(argc, argv);
    if (request.action != CommandLineRequest::Action::Start) {
        return Answer(request);
    }
    SetUpApplication(app);
    QtToolkit toolkit;
    app.SetToolkit(&toolkit);
    ProgramWindows windows(toolkit);
    QObject::connect(windows.modeDialog(), &QDialog::finished, &app,
                     [] { QCoreApplication::exit(0); });
    // The icon once the first window is up: reading its pictures would otherwise come before
    // the window appears, and the window has it a moment later.
    QTimer::singleShot(0, &app, [&app] { app.setWindowIcon(ProgramIcon()); });
    windows.Start(request.mode, request.files);
    int result = app.exec();
    app.SetToolkit(nullptr);
    return result;
}

}  // namespace radix::ui
