#pragma once

#include <QMainWindow>
#include <vector>

#include "core/host_path.h"
#include "toolkit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableView;
class QToolButton;

namespace radix::ui {

class GradeChart;
class ResultFileFollower;
class ResultsFilter;
class ResultsModel;
struct GradeSummary;

/// The teacher's results window: the reports of result files as a table that sorts and
/// filters, with their figures and a chart of the grades, followed while students append.
class TResultsForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TResultsForm(Toolkit& toolkit, QWidget* parent = nullptr);
    ~TResultsForm() override;

    /// Reads the files and follows them while the window is open.
    void OpenFiles(const std::vector<HostPath>& files);
    /// Asks for result files to add, as "Открыть..." does.
    void AskForFiles();

    const ResultsModel& model() const { return *model_; }
    const ResultsFilter& shown() const { return *filter_; }
    const ResultFileFollower& follower() const { return *follower_; }
    const GradeChart& chart() const { return *chart_; }
    /// The line that heads a printout: the filter applied and the number of reports.
    QString FilterHeading() const;

private:
    void BuildMenu();
    void SaveCsv();
    void SavePdf();
    void Print();
    void UpdateChoices();
    void UpdateSummary();
    void UpdateFiles();
    void ChoiceChanged();

    Toolkit& toolkit_;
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
    FileDialogState openDialog_;
    FileDialogState csvDialog_;
    FileDialogState pdfDialog_;
};

/// Opens a results window of its own on `files`, as `radix --results FILE...` asks; the window
/// deletes itself when closed. With no files it asks for them.
TResultsForm* OpenResultsWindow(Toolkit& toolkit, const std::vector<HostPath>& files);

}  // namespace radix::ui
