#pragma once

#include <QMainWindow>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/files/host_path.h"
#include "core/results/report_collect.h"
#include "core/text/csv.h"
#include "ui/common/results_window.h"
#include "ui/common/toolkit.h"
#include "ui/common/toolkit_printer.h"

class QAction;
class QBoxLayout;
class QComboBox;
class QLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableView;
class QTimer;
class QToolButton;

namespace radix::ui {

class GradeChart;
class ResultFileFollower;
class ResultsFilter;
class ResultsModel;
struct GradeSummary;

/// The teacher's results window: the reports of result files as a table that sorts and
/// filters, with their figures and a chart of the grades, followed while students append.
/// What the loadable module hands the program through its door, ResultsWindow.
class ResultsMainWindow : public QMainWindow, public ResultsWindow {
    Q_OBJECT
public:
    ResultsMainWindow(Toolkit& toolkit, PrinterDialog& printerDialog, QWidget* parent = nullptr);
    ~ResultsMainWindow() override;

    QMainWindow* window() override { return this; }
    void OpenFiles(const std::vector<HostPath>& files) override;
    void AskForFiles() override;
    void AskForMissingFile(const QString& expected) override;

    const ResultsModel& model() const { return *model_; }
    const ResultsFilter& shown() const { return *filter_; }
    const ResultFileFollower& follower() const { return *follower_; }
    const GradeChart& chart() const { return *chart_; }
    /// The line that heads a printout: the filter applied and the number of reports.
    QString FilterHeading() const;

private:
    void BuildMenu();
    QLayout* BuildFilters();
    QWidget* BuildTable();
    QWidget* BuildSummary();
    void BuildFileLists(QBoxLayout* layout);
    void BuildStatusBar();
    void ConnectUpdates();
    void Save(const QString& name, std::string bytes);
    void SaveCsv(FileDialogState& dialog, CsvDialect dialect);
    /// Sorts by the column of the current cell, the other way round if it is sorted by it.
    void SortByCurrentColumn();
    void SavePdf();
    void Print();
    void UpdateChoices();
    void UpdateSummary();
    void UpdateFiles();
    void FitColumns();
    void ChoiceChanged();
    /// Moves the reports of the open files' report folders into the files, off this thread.
    void CollectReports();
    void ReportsCollected(const CollectedReports& collected, const std::exception_ptr& failure);

    Toolkit& toolkit_;
    PrinterDialog& printerDialog_;
    ResultsModel* model_;
    ResultsFilter* filter_;
    ResultFileFollower* follower_;
    QComboBox* classChoice_;
    QComboBox* workChoice_;
    QLineEdit* search_;
    QTableView* table_;
    QLabel* summary_;
    GradeChart* chart_;
    QListWidget* files_;
    QToolButton* problemsToggle_;
    QListWidget* problems_;
    QTimer* summaryDue_;
    QTimer* choicesDue_;
    bool listedWaiting_ = false;
    FileDialogState openDialog_;
    FileDialogState csvDialog_;
    FileDialogState spreadsheetDialog_;
    FileDialogState pdfDialog_;
    QAction* collect_ = nullptr;
    bool saving_ = false;
    QThreadPool collectPool_;
    QThreadPool savePool_;
};

/// A results window, not yet shown, with Qt's print dialog, that deletes itself when closed:
/// what the loadable module makes.
ResultsWindow* MakeResultsWindow(Toolkit& toolkit, QWidget* parent);

}  // namespace radix::ui
