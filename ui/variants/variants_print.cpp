/*
 * Lays out the variants and their key on pages, and reads the class list whose names go on them.
 * PrintVariants first lets PrintsTwoUp choose the page orientation, then Lay passes each part to
 * LayVariant or LayKey through one Sheets object, which holds the current position, sheet and
 * page. Each part is run once on a Sheets without a painter to learn its sheet count and again to
 * draw, so measuring and drawing must take the same steps and advance by the same heights.
 * WriteVariantsPdf sends the same layout to a PDF in memory and then to a file. ReadStudentList
 * stands apart and accepts either a result file or plain lines of names.
 */
#include "ui/variants/variants_print.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/files/output_file.h"
#include "core/results/result_file.h"
#include "core/work/paper_variant.h"
#include "core/work/worked_solution.h"
#include "ui/common/text.h"

namespace radix::ui {
namespace {

constexpr qreal kMarginMillimetres = 15;
// Between the two halves of a two-up page, where it is cut.
constexpr qreal kGutterMillimetres = 20;

// MakeFonts fills this by position, so the order of the fields must match the order of its list.
struct Fonts {
    QFont text;
    QFont bold;
    QFont title;
    QFont heading;
    QFont mono;
    QFont column;
    QFont small;
    QFont smallMono;
};

QFont MakeFont(const QString& family, QFont::StyleHint hint, int points, bool bold = false) {
    QFont font(family, points);
    // The hint guides the choice of a substitute when the named family is not installed, so that
    // the mono fonts still come out with fixed pitch where possible.
    font.setStyleHint(hint);
    font.setBold(bold);
    return font;
}

qreal Pixels(QPagedPaintDevice& device, qreal millimetres) {
    // At 600 dots per inch the 15 mm margin is 15 / 25.4 * 600, about 354 pixels. The vertical
    // resolution serves for widths too.
    return millimetres / 25.4 * device.logicalDpiY();
}

Fonts MakeFonts() {
    const QString sans = QStringLiteral("Liberation Sans");
    const QString mono = QStringLiteral("Liberation Mono");
    // The column's digits large enough for the pupil's to be written under them.
    return {MakeFont(sans, QFont::SansSerif, 11),       MakeFont(sans, QFont::SansSerif, 11, true),
            MakeFont(sans, QFont::SansSerif, 15, true), MakeFont(sans, QFont::SansSerif, 13, true),
            MakeFont(mono, QFont::TypeWriter, 12),      MakeFont(mono, QFont::TypeWriter, 16),
            MakeFont(sans, QFont::SansSerif, 9),        MakeFont(mono, QFont::TypeWriter, 9)};
}

// Where the sheets lie on a page: the page's printable rectangle, or its two halves.
std::vector<QRectF> SheetAreas(QPagedPaintDevice& device, bool twoUp) {
    // Works on a copy of the layout, so the halves of a landscape page can be measured while the
    // device itself is still in portrait; PrintsTwoUp needs that.
    QPageLayout layout = device.pageLayout();
    layout.setOrientation(twoUp ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QRectF paint = layout.paintRectPixels(device.logicalDpiX()).toRectF();
    // The painter's origin is the corner of the printable area, not of the paper, so the rectangle
    // starts at 0, 0 and only its size is taken over.
    const QRectF whole(QPointF(0, 0), paint.size());
    if (!twoUp) {
        return {whole};
    }
    const qreal gutter = Pixels(device, kGutterMillimetres);
    // On A4 in landscape, 297 mm less two margins of 15 leaves 267; less the gutter of 20, each
    // half is 123.5 mm wide.
    const qreal half = (whole.width() - gutter) / 2;
    return {QRectF(0, 0, half, whole.height()), QRectF(half + gutter, 0, half, whole.height())};
}

// The sheets as they are filled, top to bottom. Each part of the printout (a variant, the
// key) is laid out twice: first without a painter, to count its sheets for "лист 1 из N",
// then drawing.
class Sheets {
public:
    // A null painter makes a counting run: positions, sheets and pages advance as usual, but
    // nothing is drawn and the device gets no new page.
    Sheets(QPagedPaintDevice& device, QPainter* painter, const std::vector<QRectF>& areas)
        : device_(device), painter_(painter), areas_(areas), fonts_(MakeFonts()) {
        footHeight_ = QFontMetricsF(fonts_.small, &device_).height();
    }

    const Fonts& fonts() const { return fonts_; }
    qreal width() const { return areas_[slot_].width(); }
    /// How far down the current sheet a block may reach.
    qreal bottom() const { return areas_[slot_].height() - footHeight_ * 2; }
    qreal y() const { return y_; }
    // Only moves the position down and does not look at the bottom of the sheet; callers decide
    // about a break beforehand, with Keep or ShareOut.
    void Skip(qreal height) { y_ += height; }
    bool drawing() const { return painter_ != nullptr; }
    int pages() const { return pages_; }
    qreal Millimetres(qreal millimetres) const { return Pixels(device_, millimetres); }

    // The metrics are taken for the device, so the heights and widths are in its pixels rather
    // than the screen's.
    qreal LineHeight(const QFont& font) const { return QFontMetricsF(font, &device_).height(); }
    qreal Advance(const QFont& font, const QString& text) const {
        return QFontMetricsF(font, &device_).horizontalAdvance(text);
    }
    qreal WrappedHeight(const QFont& font, const QString& text, qreal width) const {
        // The huge height leaves the text bounded by its width alone, so the result is the full
        // wrapped height.
        return QFontMetricsF(font, &device_)
            .boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text)
            .height();
    }

    /// Draws `text` at `x`, `top` below the current line, wrapped within `width`; gives its
    /// height.
    qreal Text(const QFont& font, const QString& text, qreal x, qreal top, qreal width,
               int flags = Qt::AlignLeft) {
        // Measured the same way with and without a painter, so both passes get equal heights. The
        // current position does not move: the caller passes the height to Skip, or places more
        // text on the same line.
        const qreal height = WrappedHeight(font, text, width);
        if (painter_ != nullptr) {
            const QRectF& area = areas_[slot_];
            painter_->setFont(font);
            painter_->drawText(QRectF(area.left() + x, area.top() + y_ + top, width, height),
                               flags | Qt::TextWordWrap | Qt::AlignTop, text);
        }
        return height;
    }
    void Line(qreal x1, qreal x2, qreal top) {
        if (painter_ != nullptr) {
            const QRectF& area = areas_[slot_];
            painter_->drawLine(QPointF(area.left() + x1, area.top() + y_ + top),
                               QPointF(area.left() + x2, area.top() + y_ + top));
        }
    }

    /// Starts a part of the printout on a sheet of its own, with `foot` and its sheets counted
    /// from 1 to `sheetCount`.
    void StartPart(const QString& footLeft, const QString& footRight, int sheetCount) {
        // The first part uses the sheet that is already there; a later one leaves the sheet before
        // it. That must happen before the foot's fields change, because NextSheet draws the foot
        // of the old part with them.
        if (started_) {
            NextSheet();
        }
        started_ = true;
        footLeft_ = footLeft;
        footRight_ = footRight;
        sheetCount_ = sheetCount;
        sheet_ = 1;
    }
    /// Starts a new sheet of the same part when a block of `height` does not fit below.
    void Keep(qreal height) {
        // At the top of a sheet the block stays even if it is too tall, since a fresh sheet would
        // offer no more room and would only leave a blank one behind.
        if (y_ > 0 && y_ + height > bottom()) {
            NewSheet();
        }
    }
    void NewSheet() {
        // The number goes up after the move, because NextSheet first draws the foot of the sheet
        // being left, which still needs the old number.
        NextSheet();
        ++sheet_;
    }
    int sheet() const { return sheet_; }
    // NextSheet draws the foot of a sheet only on leaving it, so the last one needs this call once
    // all parts are laid.
    void Finish() { Foot(); }

private:
    void NextSheet() {
        // The foot comes first, while slot_ and the painter's page still point at the sheet being
        // left.
        Foot();
        ++slot_;
        // With two areas, slots 0 and 1 share a page and the move after slot 1 opens the next
        // page; with one area each move does. The page count rises in a counting run too.
        if (slot_ == areas_.size()) {
            slot_ = 0;
            if (painter_ != nullptr) {
                device_.newPage();
            }
            ++pages_;
        }
        y_ = 0;
    }
    void Foot() {
        if (painter_ == nullptr) {
            return;
        }
        const QRectF& area = areas_[slot_];
        const QRectF line(area.left(), area.top() + area.height() - footHeight_, area.width(),
                          footHeight_);
        painter_->setFont(fonts_.small);
        painter_->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, footLeft_);
        // LayVariant and LayKey pass a count of 0 in the counting run, where the total is not
        // known yet; a foot with no total shows no sheet number.
        const QString sheets = sheetCount_ > 0
                                   ? QStringLiteral(" — лист %1 из %2").arg(sheet_).arg(sheetCount_)
                                   : QString();
        painter_->drawText(line, Qt::AlignRight | Qt::AlignVCenter, footRight_ + sheets);
    }

    QPagedPaintDevice& device_;
    QPainter* painter_;
    std::vector<QRectF> areas_;
    Fonts fonts_;
    qreal footHeight_ = 0;
    qreal y_ = 0;
    size_t slot_ = 0;
    // Starts at 1 because a painter begins on a page that is already open, without newPage.
    int pages_ = 1;
    bool started_ = false;
    QString footLeft_;
    QString footRight_;
    int sheetCount_ = 0;
    int sheet_ = 1;
};

QString Cp(const std::string& text) {
    return FromCp1251(text);
}

QString VariantName(std::int64_t number) {
    return QStringLiteral("Вариант %1").arg(number);
}

// The head of a variant's first sheet: the title, the variant, the student's name when the
// class list gives it, and the lines for the student to fill in.
void SheetHead(Sheets& sheets, const QString& title, std::int64_t number, const QString& student) {
    const Fonts& fonts = sheets.fonts();
    sheets.Skip(sheets.Text(fonts.title, title, 0, 0, sheets.width()));
    sheets.Skip(sheets.LineHeight(fonts.text) * 0.3);
    const QString heading = student.isEmpty()
                                ? VariantName(number)
                                : VariantName(number) + QStringLiteral(" — ") + student;
    sheets.Skip(sheets.Text(fonts.heading, heading, 0, 0, sheets.width()));
    const qreal line = sheets.LineHeight(fonts.text);
    sheets.Skip(line * 0.6);
    const qreal half = sheets.width() / 2;
    // The surname and first name lines are left out when the heading already carries the student's
    // name.
    std::vector<std::array<QString, 2>> rows;
    if (student.isEmpty()) {
        rows.push_back({QStringLiteral("Фамилия:"), QStringLiteral("Имя:")});
    }
    rows.push_back({QStringLiteral("Класс:"), QStringLiteral("Дата:")});
    for (const auto& row : rows) {
        for (int column = 0; column < 2; ++column) {
            const qreal x = column * half;
            const qreal labelWidth = sheets.Advance(fonts.text, row[column]);
            // The spare pixel keeps rounding in the text layout from wrapping the label at its own
            // measured width.
            sheets.Text(fonts.text, row[column], x, 0, labelWidth + 1);
            // The left column's line stops one text height short of the middle, so that it does
            // not run into the label on the right; the right column's line goes to the sheet's
            // edge.
            sheets.Line(x + labelWidth + line * 0.3, x + half - line * (column == 0 ? 1 : 0),
                        line * 0.95);
        }
        sheets.Skip(line * 1.8);
    }
    sheets.Skip(line * 0.4);
}

// One task with the room its worked solution needs, `extra` more from the sheet's spare, and
// a line for the answer. Gives its height; draws only when `draw` is set.
qreal TaskBlock(Sheets& sheets, const Task& task, int number, qreal extra, bool draw) {
    const Fonts& fonts = sheets.fonts();
    // Kept apart from whether the sheets have a painter: ShareOut measures blocks on the drawing
    // Sheets too, and must leave no ink there.
    Sheets* out = draw ? &sheets : nullptr;
    const qreal line = sheets.LineHeight(fonts.text);
    const qreal writing = sheets.Millimetres(kWritingLineMillimetres);
    // Room for a three-digit number, the same for each task, so the texts line up down the sheet.
    const qreal indent = sheets.Advance(fonts.bold, QStringLiteral("000. "));
    const qreal width = sheets.width() - indent;
    qreal height = 0;
    // Captures height by reference, so each text lands as far down as the block has grown by then.
    // Adding the returned height moves on; ignoring it leaves the next text on the same line, as
    // with the task's number and its instruction.
    auto text = [&](const QFont& font, const QString& shown, qreal x, qreal w,
                    int flags = Qt::AlignLeft) {
        return out != nullptr ? out->Text(font, shown, x, height, w, flags)
                              : sheets.WrappedHeight(font, shown, w);
    };
    text(fonts.bold, QStringLiteral("%1.").arg(number), 0, indent);
    height += text(fonts.text, Cp(task.instruction), indent, width);
    height += line * 0.2;

    const QString caption = Cp(task.operandCaption);
    const QString firstNumber = Cp(task.firstOperand);
    if (!task.hasSecondOperand) {
        // The caption, then the number beside it, or below it when it does not fit beside.
        const qreal captionWidth = sheets.Advance(fonts.text, caption + QStringLiteral(" "));
        qreal x = indent;
        if (captionWidth + sheets.Advance(fonts.mono, firstNumber) <= width) {
            text(fonts.text, caption, indent, captionWidth + 1);
            x += captionWidth;
        } else {
            height += text(fonts.text, caption, indent, width);
        }
        text(fonts.mono, firstNumber, x, sheets.width() - x);
        height += std::max(line, sheets.LineHeight(fonts.mono));
    } else {
        // The column as it is written at school: a line for the carries, the numbers right
        // aligned one above the other, the sign to the left, a rule under them.
        height += text(fonts.text, caption, indent, width);
        height += writing * 0.6;
        const WorkedSolution solution = SolveTask(task);
        // As wide as the worked column, whose first place holds the sign; a place more keeps
        // the sign clear of the longest number.
        qsizetype cells =
            std::max(firstNumber.size(), static_cast<qsizetype>(task.secondOperand.size()));
        // The first place of a column line is not counted as a digit: a line of 6 characters gives
        // 5 cells, and the rule is then 7 cells wide, from left to right.
        for (const std::string& columnLine : solution.column) {
            cells = std::max(cells, static_cast<qsizetype>(columnLine.size()) - 1);
        }
        const qreal cell = sheets.Advance(fonts.column, QStringLiteral("0"));
        const qreal left = indent + sheets.Advance(fonts.text, QStringLiteral("    "));
        const qreal right = left + cell * static_cast<qreal>(cells + 2);
        const qreal columnLine = sheets.LineHeight(fonts.column);
        // A two-operand kind that is not listed as an addition or subtraction gets the
        // multiplication sign, so a new operation needs a branch of its own here.
        const QString sign = task.kind == TaskKind::BinAdd || task.kind == TaskKind::OctAdd ||
                                     task.kind == TaskKind::HexAdd
                                 ? QStringLiteral("+")
                             : task.kind == TaskKind::BinSub || task.kind == TaskKind::OctSub ||
                                     task.kind == TaskKind::HexSub
                                 ? QStringLiteral("−")
                                 : QStringLiteral("×");
        auto number = [&](const QString& digits) {
            const qreal advance = sheets.Advance(fonts.column, digits);
            // The digits start at right less their own width, so numbers of different length end
            // in the same place. The extra cell of width only prevents wrapping.
            text(fonts.column, digits, right - advance, advance + cell);
        };
        number(firstNumber);
        height += columnLine;
        // Drawn after height has moved down one line, so the sign stands level with the second
        // number.
        text(fonts.column, sign, left, cell * 2);
        number(Cp(task.secondOperand));
        height += columnLine + writing * 0.1;
        if (out != nullptr) {
            out->Line(left, right, height);
        }
        height += writing * 0.1;
    }

    // Room to work, as many lines as the worked solution takes; then the answer.
    height += writing * HandwrittenLineCount(task) + extra;
    const QString answer = QStringLiteral("Ответ:");
    text(fonts.text, answer, indent, sheets.Advance(fonts.text, answer) + 1);
    if (out != nullptr) {
        out->Line(indent + sheets.Advance(fonts.text, answer) + line * 0.3, sheets.width(),
                  height + line * 0.95);
    }
    height += line * 1.9;
    return height;
}

// The answers of one variant in a grid, the numbers in the fixed-pitch font.
qreal KeyAnswers(Sheets& sheets, const std::vector<Task>& tasks, bool draw) {
    const Fonts& fonts = sheets.fonts();
    const qreal line = std::max(sheets.LineHeight(fonts.text), sheets.LineHeight(fonts.mono));
    if (tasks.empty()) {
        return draw ? sheets.Text(fonts.text, QStringLiteral("Заданий нет."), 0, 0, sheets.width())
                    : sheets.WrappedHeight(fonts.text, QStringLiteral("Заданий нет."),
                                           sheets.width());
    }
    // Measured with the number of the last task, which has the most digits, so that each label
    // fits and the answers line up.
    const qreal label = sheets.Advance(fonts.bold, QStringLiteral("%1. ").arg(tasks.size()));
    qreal answerWidth = 0;
    for (const Task& task : tasks) {
        answerWidth = std::max(answerWidth, sheets.Advance(fonts.mono, Cp(task.expectedAnswer)));
    }
    const qreal cell = label + answerWidth + line * 1.2;
    // On a sheet 1000 wide with cells of 300 there are 3 columns, and 7 tasks take (7 + 3 - 1) / 3
    // = 3 rows. At least one column is kept, because a cell wider than the sheet would give 0 and
    // the divisions below would fail.
    const int columns = std::max(1, static_cast<int>(sheets.width() / cell));
    const int rows = (static_cast<int>(tasks.size()) + columns - 1) / columns;
    if (draw) {
        for (size_t i = 0; i < tasks.size(); ++i) {
            // The grid fills row by row: with 3 columns, task 5 has index 4 and stands in column 1
            // of row 1, both counted from 0.
            const qreal x = cell * static_cast<qreal>(static_cast<int>(i) % columns);
            const qreal top = line * static_cast<qreal>(static_cast<int>(i) / columns);
            sheets.Text(fonts.bold, QStringLiteral("%1.").arg(i + 1), x, top, label);
            sheets.Text(fonts.mono, Cp(tasks[i].expectedAnswer), x + label, top,
                        std::min(answerWidth + line, sheets.width() - x - label));
        }
    }
    // The height comes from the rows alone, so it is the same whether or not the grid is drawn;
    // LayKey relies on that when it calls Keep first.
    return line * rows;
}

// One task of the key with its worked solution, as the review shows it.
qreal KeySolution(Sheets& sheets, const Task& task, int number, bool draw) {
    const Fonts& fonts = sheets.fonts();
    Sheets* out = draw ? &sheets : nullptr;
    const qreal line = std::max(sheets.LineHeight(fonts.text), sheets.LineHeight(fonts.mono));
    const qreal indent = sheets.Advance(fonts.bold, QStringLiteral("000. "));
    const qreal width = sheets.width() - indent;
    // Unlike the helper in TaskBlock, this one takes the top explicitly, because several pieces of
    // the first line stand side by side at 0.
    auto text = [&](const QFont& font, const QString& shown, qreal x, qreal top, qreal w) {
        return out != nullptr ? out->Text(font, shown, x, top, w)
                              : sheets.WrappedHeight(font, shown, w);
    };
    text(fonts.bold, QStringLiteral("%1.").arg(number), 0, 0, indent);
    QString numbers = Cp(task.firstOperand);
    if (task.hasSecondOperand) {
        numbers += QStringLiteral(" и ") + Cp(task.secondOperand);
    }
    const QString answerLabel = QStringLiteral("ответ ");
    const qreal numbersWidth = sheets.Advance(fonts.mono, numbers + QStringLiteral(": "));
    text(fonts.mono, numbers + QStringLiteral(":"), indent, 0, numbersWidth);
    text(fonts.text, answerLabel, indent + numbersWidth, 0,
         sheets.Advance(fonts.text, answerLabel) + 1);
    text(fonts.mono, Cp(task.expectedAnswer),
         indent + numbersWidth + sheets.Advance(fonts.text, answerLabel), 0,
         std::max(line, width - numbersWidth - sheets.Advance(fonts.text, answerLabel)));
    qreal height = line;
    const WorkedSolution solution = SolveTask(task);
    const qreal smallLine = sheets.LineHeight(fonts.smallMono);
    // Column lines keep a fixed step and the fixed-pitch font, so that their digits stay under one
    // another. The steps below may wrap, so each adds its measured height.
    for (const std::string& columnLine : solution.column) {
        text(fonts.smallMono, Cp(columnLine), indent, height, width);
        height += smallLine;
    }
    for (const SolutionStep& step : solution.steps) {
        height += text(fonts.small, Cp(step.text), indent, height, width);
    }
    return height + line * 0.5;
}

// Why a sheet has no tasks: none asked for, or more than paper takes.
QString NoTasksText(const WorkDefinition& work) {
    if (VariantTaskCount(work) > kMostTasksPerVariant) {
        return QStringLiteral("В работе больше %1 заданий: такой вариант не печатается.")
            .arg(kMostTasksPerVariant);
    }
    return QStringLiteral(
        "В этом варианте нет заданий: в работе число заданий каждого вида "
        "равно 0.");
}

QString StudentOf(const VariantsPrintout& printout, std::int64_t number) {
    // Students follow the variants in order: if the first variant is 5, variant 7 belongs to
    // students[2]. A number past the end of the list gives an empty name, and the callers then
    // print the variant without one.
    const std::int64_t index = number - printout.first;
    return index >= 0 && index < printout.students.size()
               ? printout.students[static_cast<qsizetype>(index)]
               : QString();
}

// The tasks of one variant shared out over its sheets: each gets what its worked solution
// needs, none is cut, and each sheet's spare height is divided among the tasks on it.
struct SheetOfTasks {
    size_t first = 0;
    // One past the last task, so first equal to end means a sheet with no tasks yet.
    size_t end = 0;
    qreal extra = 0;
};

std::vector<SheetOfTasks> ShareOut(Sheets& sheets, const std::vector<Task>& tasks,
                                   qreal headHeight) {
    std::vector<SheetOfTasks> shared;
    SheetOfTasks sheet;
    // The head takes room on the first sheet only; used starts again from 0 for the sheets after
    // it.
    qreal used = headHeight;
    qreal room = sheets.bottom();
    auto close = [&] {
        const auto count = static_cast<qreal>(sheet.end - sheet.first);
        // A task taller than its sheet makes used exceed room, and the spare is then 0 rather than
        // negative, which would shrink the room to work.
        sheet.extra = count > 0 ? std::max<qreal>(0, room - used) / count : 0;
        shared.push_back(sheet);
    };
    for (size_t i = 0; i < tasks.size(); ++i) {
        const qreal height = TaskBlock(sheets, tasks[i], static_cast<int>(i) + 1, 0, false);
        // With a head of 100, room for 1000 and three tasks of 400, two tasks bring used to 900
        // and the third would make 1300, so it opens a new sheet. The first sheet then gives each
        // task (1000 - 900) / 2 = 50 more, the second 600. A sheet without tasks takes the next
        // one whatever its height, so no sheet is left empty.
        if (sheet.end > sheet.first && used + height > room) {
            close();
            sheet = {i, i, 0};
            used = 0;
        }
        used += height;
        sheet.end = i + 1;
    }
    // The last sheet is closed by no later task, so it has to be added here.
    close();
    return shared;
}

void LayVariant(Sheets& sheets, const VariantsPrintout& printout, std::int64_t number,
                int sheetCount) {
    const QString student = StudentOf(printout, number);
    sheets.StartPart(student, VariantName(number), sheetCount);
    // Taken after StartPart, which may have moved to a new sheet, so the difference below is the
    // height of the head alone.
    const qreal top = sheets.y();
    SheetHead(sheets, printout.title, number, student);
    // The tasks are made anew on the counting and the drawing pass, and the sheet total in the
    // foot holds only if both get the same tasks for the same work and number. LayKey makes them
    // once more, and its answers must belong to these tasks.
    const std::vector<Task> tasks = MakeVariant(printout.work, number);
    if (tasks.empty()) {
        sheets.Skip(
            sheets.Text(sheets.fonts().text, NoTasksText(printout.work), 0, 0, sheets.width()));
        return;
    }
    const std::vector<SheetOfTasks> shared = ShareOut(sheets, tasks, sheets.y() - top);
    for (size_t s = 0; s < shared.size(); ++s) {
        if (s > 0) {
            // The break is made exactly where ShareOut put it, not by Keep, and it resets the
            // position to 0 as ShareOut assumed.
            sheets.NewSheet();
        }
        for (size_t i = shared[s].first; i < shared[s].end; ++i) {
            sheets.Skip(TaskBlock(sheets, tasks[i], static_cast<int>(i) + 1, shared[s].extra,
                                  sheets.drawing()));
        }
    }
}

void LayKey(Sheets& sheets, const VariantsPrintout& printout, int sheetCount) {
    const Fonts& fonts = sheets.fonts();
    const qreal line = sheets.LineHeight(fonts.text);
    // A count below 1 is treated as 1; with first 10 and count 3 the last variant is 12. Lay and
    // PrintsTwoUp use the same range.
    const std::int64_t last = printout.first + std::max(printout.count, 1) - 1;
    sheets.StartPart(QString(), QStringLiteral("Ключ"), sheetCount);
    sheets.Skip(sheets.Text(fonts.title, QStringLiteral("Ключ с ответами"), 0, 0, sheets.width()));
    sheets.Skip(sheets.Text(fonts.text, printout.title, 0, 0, sheets.width()));
    sheets.Skip(line * 0.6);
    if (!printout.students.isEmpty()) {
        sheets.Skip(
            sheets.Text(fonts.heading, QStringLiteral("Ученик — вариант"), 0, 0, sheets.width()) +
            line * 0.2);
        for (std::int64_t number = printout.first; number <= last; ++number) {
            const QString student = StudentOf(printout, number);
            if (student.isEmpty()) {
                continue;
            }
            const QString row = QStringLiteral("%1 — %2").arg(student).arg(number);
            // Text does not break across sheets by itself, so the room for the row is secured
            // before it is drawn.
            sheets.Keep(sheets.WrappedHeight(fonts.text, row, sheets.width()));
            sheets.Skip(sheets.Text(fonts.text, row, 0, 0, sheets.width()));
        }
        sheets.Skip(line * 0.6);
    }
    const qreal headingHeight = sheets.LineHeight(fonts.heading) + line * 0.2;
    for (std::int64_t number = printout.first; number <= last; ++number) {
        const std::vector<Task> tasks = MakeVariant(printout.work, number);
        const QString student = StudentOf(printout, number);
        const QString heading = student.isEmpty()
                                    ? VariantName(number)
                                    : VariantName(number) + QStringLiteral(" — ") + student;
        if (!printout.solutions) {
            // The heading and the whole grid are asked for together, so a variant's short answers
            // are not split over two sheets unless they are taller than one.
            sheets.Keep(headingHeight + KeyAnswers(sheets, tasks, false));
            sheets.Skip(sheets.Text(fonts.heading, heading, 0, 0, sheets.width()) + line * 0.2);
            sheets.Skip(KeyAnswers(sheets, tasks, sheets.drawing()) + line * 0.6);
            continue;
        }
        // Keeps the heading with the first solution, so it does not stand alone at the foot of a
        // sheet. The later solutions may go on to further sheets, each kept whole where it fits.
        sheets.Keep(headingHeight +
                    (tasks.empty() ? line : KeySolution(sheets, tasks.front(), 1, false)));
        sheets.Skip(sheets.Text(fonts.heading, heading, 0, 0, sheets.width()) + line * 0.2);
        if (tasks.empty()) {
            // With no tasks, KeyAnswers gives the line saying so, and the loop below does nothing.
            sheets.Skip(KeyAnswers(sheets, tasks, sheets.drawing()));
        }
        for (size_t i = 0; i < tasks.size(); ++i) {
            const int taskNumber = static_cast<int>(i) + 1;
            sheets.Keep(KeySolution(sheets, tasks[i], taskNumber, false));
            sheets.Skip(KeySolution(sheets, tasks[i], taskNumber, sheets.drawing()));
        }
        sheets.Skip(line * 0.6);
    }
}

// The sheets a part takes, counted by laying it out without drawing.
int CountSheets(QPagedPaintDevice& device, const std::vector<QRectF>& areas,
                const std::function<void(Sheets&)>& lay) {
    // Uses the same device and areas as the drawing, since other widths would wrap the text
    // differently and change the count.
    Sheets counting(device, nullptr, areas);
    lay(counting);
    // The number of the last sheet is the count. StartPart sets it back to 1, so the function
    // passed in must lay a single part.
    return counting.sheet();
}

// Each part is counted just before it is drawn, on a separate Sheets, so the position of the
// drawing one is not disturbed. The variants come first, and the key starts on a sheet of its own
// after them.
int Lay(QPagedPaintDevice& device, QPainter* painter, const VariantsPrintout& printout,
        bool twoUp) {
    const std::vector<QRectF> areas = SheetAreas(device, twoUp);
    Sheets sheets(device, painter, areas);
    const std::int64_t last = printout.first + std::max(printout.count, 1) - 1;
    if (printout.variants) {
        for (std::int64_t number = printout.first; number <= last; ++number) {
            const int count = CountSheets(device, areas, [&](Sheets& counting) {
                LayVariant(counting, printout, number, 0);
            });
            LayVariant(sheets, printout, number, count);
        }
    }
    if (printout.key) {
        const int count =
            CountSheets(device, areas, [&](Sheets& counting) { LayKey(counting, printout, 0); });
        LayKey(sheets, printout, count);
    }
    sheets.Finish();
    return sheets.pages();
}

}  // namespace

void AskForA4(QPagedPaintDevice& device) {
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageMargins(
        QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
        QPageLayout::Millimeter);
}

bool PrintsTwoUp(QPagedPaintDevice& device, const VariantsPrintout& printout) {
    // The key alone is not put two on a page.
    if (!printout.twoUp || !printout.variants) {
        return false;
    }
    const std::vector<QRectF> halves = SheetAreas(device, true);
    const std::int64_t last = printout.first + std::max(printout.count, 1) - 1;
    for (std::int64_t number = printout.first; number <= last; ++number) {
        const int count = CountSheets(
            device, halves, [&](Sheets& counting) { LayVariant(counting, printout, number, 0); });
        // One variant that needs a second half is enough to print the whole run in portrait,
        // because the orientation is chosen once for all pages. The key is not tested: it follows
        // on half sheets however many it takes.
        if (count > 1) {
            return false;
        }
    }
    return true;
}

int PrintVariants(QPagedPaintDevice& device, const VariantsPrintout& printout) {
    const bool twoUp = PrintsTwoUp(device, printout);
    // Set before the painter begins, so that the first page already has the orientation for which
    // Lay measures its areas.
    device.setPageOrientation(twoUp ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&device)) {
        // Zero is kept for this failure; a successful run gives at least 1, and both Print and
        // WriteVariantsPdf test for it.
        return 0;
    }
    const int pages = Lay(device, &painter, printout, twoUp);
    painter.end();
    return pages;
}

bool WriteVariantsPdf(const QString& file, const VariantsPrintout& printout, QString& error) {
    // Laid out in memory first: the file is then written by the core's one road for outputs,
    // which never replaces a device, FIFO or folder and leaves the old file whole on failure.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        // The inner scope destroys the writer before the buffer's bytes are read, so the document
        // is complete by then.
        QPdfWriter writer(&pdf);
        writer.setTitle(printout.title);
        writer.setCreator(kApplicationTitle);
        // Set before the layout, because the font metrics and the conversion from millimetres
        // depend on the device's resolution.
        writer.setResolution(600);
        AskForA4(writer);
        pages = PrintVariants(writer, printout);
    }
    if (pages == 0) {
        error = QStringLiteral("не удалось разместить варианты на страницах PDF для %1").arg(file);
        return false;
    }
    // A reference into the buffer, which the view passed on also uses, so pdf must live until the
    // file is written.
    const QByteArray& bytes = pdf.data();
    const FileFailure failure = WriteOutputFile(
        ToHostPath(file), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (failure.failed()) {
        error = QStringLiteral("не удалось записать файл %1: %2")
                    .arg(file, FromCp1251(FileFailureReason(failure)));
        return false;
    }
    return true;
}

QString SeparateKeyFile(const QString& variantsFile) {
    const QFileInfo info(variantsFile);
    const QString suffix = info.suffix();
    // Only the part after the last dot is replaced: "class.7.pdf" gives "class.7-ключ.pdf", and
    // "class", with no suffix, gives "class-ключ.pdf". The folder stays in front, so the key lands
    // beside the variants.
    const QString stem = suffix.isEmpty()
                             ? variantsFile
                             : variantsFile.left(variantsFile.size() - suffix.size() - 1);
    return stem + QStringLiteral("-ключ.") + (suffix.isEmpty() ? QStringLiteral("pdf") : suffix);
}

namespace {

// The names of a result file's reports, each once.
class ReportNames final : public ResultFileVisitor {
public:
    void OnRecord(const ResultRecordView& record) override {
        const QString name =
            (FromCp1251(std::string(record.surname)).trimmed() + QStringLiteral(" ") +
             FromCp1251(std::string(record.firstName)).trimmed())
                .trimmed();
        // The set answers whether a name was seen, while the list keeps the order of first
        // appearance, which decides who gets which variant.
        if (!name.isEmpty() && !seen_.contains(name)) {
            seen_.insert(name);
            names << name;
        }
        // Records with a repeated or empty name count too, because ReadStudentList uses this
        // number to tell a result file from a plain list.
        ++records;
    }
    // Problems are passed over: a plain list of names goes through the same parser, and the number
    // of records alone decides how the file is taken.
    void OnProblem(const ResultFileProblem&) override {}

    QStringList names;
    int records = 0;

private:
    QSet<QString> seen_;
};

}  // namespace

bool ReadStudentList(const QString& file, QStringList& students, QString& error) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("не удалось прочитать файл %1: %2").arg(file, input.errorString());
        return false;
    }
    // A class list is short; anything longer than a few classes is not one.
    constexpr qint64 kLongestList = 1024 * 1024;
    // One byte more than the limit is asked for, so a file that is too long shows itself without
    // being read whole.
    const QByteArray bytes = input.read(kLongestList + 1);
    if (bytes.size() > kLongestList) {
        error = QStringLiteral("файл %1 слишком велик для списка класса").arg(file);
        return false;
    }
    ReportNames reports;
    ParseResultText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                    reports);
    QStringList names = reports.names;
    // A file with no result record is taken as plain UTF-8 text, one student a line. Repeated
    // lines stay here, so two students of the same name each get a variant, whereas the reports of
    // a result file are merged by name.
    if (reports.records == 0) {
        for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
            // Removes the carriage return of a Windows line end as well as outer and doubled
            // spaces; a line of blanks becomes empty and is left out.
            const QString name = line.simplified();
            if (!name.isEmpty()) {
                names << name;
            }
        }
    }
    // Also reached by a result file whose records carry no names; its lines are not then tried as
    // a plain list.
    if (names.isEmpty()) {
        error = QStringLiteral("в файле %1 нет ни одного ученика").arg(file);
        return false;
    }
    // The caller's list is replaced only here, after all the checks, so a failure leaves it
    // unchanged.
    students = names;
    return true;
}

}  // namespace radix::ui
