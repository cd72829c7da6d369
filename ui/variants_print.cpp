/*
 * Lays out numbered variants of a work, and a key with their answers, on the pages of a paged
 * paint device, and can send the result to a PDF file. The same layout routine runs twice: a pass
 * without a painter counts the pages, then a drawing pass prints that total at each foot. Both
 * passes go through one cursor object that holds the current height on the page, the page number
 * and the foot label. Block functions give their height without moving the cursor, so the caller
 * first measures a block, breaks the page if needed, then draws it and skips by its height. The
 * PDF is built in memory and handed to the file writer only after the layout has succeeded.
 */
#include "variants_print.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <vector>

#include "core/output_file.h"
#include "core/paper_variant.h"
#include "core/worked_solution.h"
#include "text.h"

namespace radix::ui {
namespace {

constexpr qreal kMarginMillimetres = 15;

// `MakeFonts` fills these by position, so the order of the fields must match the order of its
// list.
struct Fonts {
    QFont text;
    QFont bold;
    QFont title;
    QFont heading;
    QFont mono;
    QFont small;
    QFont smallMono;
};

// The style hint steers Qt to a font of the same kind when `family` is not installed, so the
// numbers still get a fixed-pitch face.
QFont MakeFont(const QString& family, QFont::StyleHint hint, int points, bool bold = false) {
    QFont font(family, points);
    font.setStyleHint(hint);
    font.setBold(bold);
    return font;
}

Fonts MakeFonts() {
    const QString sans = QStringLiteral("Liberation Sans");
    const QString mono = QStringLiteral("Liberation Mono");
    return {MakeFont(sans, QFont::SansSerif, 11),       MakeFont(sans, QFont::SansSerif, 11, true),
            MakeFont(sans, QFont::SansSerif, 15, true), MakeFont(sans, QFont::SansSerif, 13, true),
            MakeFont(mono, QFont::TypeWriter, 12),      MakeFont(sans, QFont::SansSerif, 9),
            MakeFont(mono, QFont::TypeWriter, 9)};
}

// The pages as they are filled, top to bottom. The layout runs twice: first without a
// painter, to count the pages for "из N" at each foot, then drawing.
class Pages {
public:
    // Only the size of the printable rectangle is kept, because the coordinates used here start at
    // the corner inside the margins. Sizes are in device pixels: at 600 dpi the 180 mm between the
    // margins of an A4 page are about 4252. Blocks must end above `bottom_`, two foot heights up:
    // the lower one holds the foot, the upper one stays as a gap.
    Pages(QPagedPaintDevice& device, QPainter* painter, int total)
        : device_(device), painter_(painter), total_(total), fonts_(MakeFonts()) {
        const QRectF paint = device.pageLayout().paintRectPixels(device.logicalDpiX()).toRectF();
        area_ = QRectF(QPointF(0, 0), paint.size());
        const QFontMetricsF foot(fonts_.small, &device_);
        footHeight_ = foot.height();
        bottom_ = area_.bottom() - footHeight_ * 2;
    }

    const Fonts& fonts() const { return fonts_; }
    qreal width() const { return area_.width(); }
    qreal y() const { return y_; }
    // Moves the cursor with no check for the end of the page; a block that may not fit needs
    // `Keep` before it.
    void Skip(qreal height) { y_ += height; }
    int pages() const { return page_; }
    // Passed as the `draw` flag of the block functions, so the counting pass only measures.
    bool drawing() const { return painter_ != nullptr; }
    void SetFootLabel(const QString& label) { footLabel_ = label; }

    qreal LineHeight(const QFont& font) const { return QFontMetricsF(font, &device_).height(); }
    qreal Advance(const QFont& font, const QString& text) const {
        return QFontMetricsF(font, &device_).horizontalAdvance(text);
    }
    // The huge height leaves the text unbounded downwards, so only `width` decides where it wraps.
    qreal WrappedHeight(const QFont& font, const QString& text, qreal width) const {
        return QFontMetricsF(font, &device_)
            .boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text)
            .height();
    }

    /// Draws `text` at `x`, `top` below the current line, wrapped within `width`; gives its
    /// height.
    qreal Text(const QFont& font, const QString& text, qreal x, qreal top, qreal width,
               int flags = Qt::AlignLeft) {
        // Measured in both passes, so the counting pass advances by the same heights as the
        // drawing one. The cursor stays where it is: the caller passes the result to `Skip`, or
        // places more text on the same line first.
        const qreal height = WrappedHeight(font, text, width);
        if (painter_ != nullptr) {
            painter_->setFont(font);
            painter_->drawText(QRectF(x, y_ + top, width, height),
                               flags | Qt::TextWordWrap | Qt::AlignTop, text);
        }
        return height;
    }
    void Line(qreal x1, qreal x2, qreal top) {
        if (painter_ != nullptr) {
            painter_->drawLine(QPointF(x1, y_ + top), QPointF(x2, y_ + top));
        }
    }

    /// Starts a new page when a block of `height` does not fit below.
    void Keep(qreal height) {
        // At the top of a page a block stays even if it is taller than the room there, since a new
        // page would offer no more and would leave this one empty.
        if (y_ > 0 && y_ + height > bottom_) {
            NewPage();
        }
    }
    // The foot goes first, while `page_` and the label still belong to the page being left. A
    // label for the next page must therefore be set after this call. Without a painter only the
    // counter and the cursor change.
    void NewPage() {
        Foot();
        if (painter_ != nullptr) {
            device_.newPage();
        }
        ++page_;
        y_ = 0;
    }
    // `NewPage` writes the foot of the page it leaves, so the last page gets its foot only here,
    // once and after all its content.
    void Finish() { Foot(); }

private:
    void Foot() {
        // The counting pass stops here, so its `total_` of 0 is not printed.
        if (painter_ == nullptr) {
            return;
        }
        const QRectF line(0, area_.bottom() - footHeight_, area_.width(), footHeight_);
        painter_->setFont(fonts_.small);
        painter_->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, footLabel_);
        painter_->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                           QStringLiteral("Страница %1 из %2").arg(page_).arg(total_));
    }

    QPagedPaintDevice& device_;
    QPainter* painter_;
    int total_;
    Fonts fonts_;
    QRectF area_;
    qreal footHeight_ = 0;
    qreal bottom_ = 0;
    qreal y_ = 0;
    // Starts at 1 because beginning to paint already opens the first page; `newPage` is called
    // just for the later ones.
    int page_ = 1;
    QString footLabel_;
};

// Text from the core comes as CP1251 bytes and must pass through here before it is measured or
// drawn.
QString Cp(const std::string& text) {
    return FromCp1251(text);
}

// The head of a sheet: the title, the variant and the lines for the student to fill in.
void SheetHead(Pages& pages, const QString& title, std::int64_t number) {
    const Fonts& fonts = pages.fonts();
    pages.Skip(pages.Text(fonts.title, title, 0, 0, pages.width()));
    pages.Skip(pages.LineHeight(fonts.text) * 0.3);
    pages.Skip(
        pages.Text(fonts.heading, QStringLiteral("Вариант %1").arg(number), 0, 0, pages.width()));
    const qreal line = pages.LineHeight(fonts.text);
    pages.Skip(line * 0.6);
    const qreal half = pages.width() / 2;
    const QString labels[2][2] = {{QStringLiteral("Фамилия:"), QStringLiteral("Имя:")},
                                  {QStringLiteral("Класс:"), QStringLiteral("Дата:")}};
    for (const auto& row : labels) {
        for (int column = 0; column < 2; ++column) {
            const qreal x = column * half;
            const qreal labelWidth = pages.Advance(fonts.text, row[column]);
            // One unit over the measured width leaves slack, so that rounding does not wrap the
            // label.
            pages.Text(fonts.text, row[column], x, 0, labelWidth + 1);
            // The left rule stops one line height short of the middle, which separates it from the
            // label of the right column; the right rule runs to the edge.
            pages.Line(x + labelWidth + line * 0.3, x + half - line * (column == 0 ? 1 : 0),
                       line * 0.95);
        }
        pages.Skip(line * 1.8);
    }
    pages.Skip(line * 0.4);
}

// One task as the student window shows it, with room to work and a line for the answer.
// Gives its height; draws only when `draw` is set.
qreal TaskBlock(Pages& pages, const Task& task, int number, bool draw) {
    const Fonts& fonts = pages.fonts();
    Pages* out = draw ? &pages : nullptr;
    const qreal line = pages.LineHeight(fonts.text);
    // Wide enough for a three-digit number, so the task texts line up whatever their numbers are.
    const qreal indent = pages.Advance(fonts.bold, QStringLiteral("000. "));
    const qreal width = pages.width() - indent;
    qreal height = 0;
    // Captures `height` by reference: each call draws at the height reached so far, and lines move
    // down only when the caller adds to `height`.
    auto text = [&](const QFont& font, const QString& shown, qreal x, qreal w) {
        return out != nullptr ? out->Text(font, shown, x, height, w)
                              : pages.WrappedHeight(font, shown, w);
    };
    // The height given back is dropped on purpose, because the instruction starts on the same line
    // as the number.
    text(fonts.bold, QStringLiteral("%1.").arg(number), 0, indent);
    height += text(fonts.text, Cp(task.instruction), indent, width);
    height += line * 0.2;

    // The caption, then the numbers beside it, or below it when they do not fit beside.
    const QString caption = Cp(task.operandCaption);
    const QString firstNumber = Cp(task.firstOperand);
    const QString secondNumber = Cp(task.secondOperand);
    const QString between = QStringLiteral(" и ");
    qreal numbersWidth = pages.Advance(fonts.mono, firstNumber);
    if (task.hasSecondOperand) {
        numbersWidth +=
            pages.Advance(fonts.text, between) + pages.Advance(fonts.mono, secondNumber);
    }
    const qreal captionWidth = pages.Advance(fonts.text, caption + QStringLiteral(" "));
    // The row mixes two fonts, so it takes the height of the taller one.
    const qreal monoLine = std::max(line, pages.LineHeight(fonts.mono));
    qreal x = indent;
    // With a width of 4000, a caption of 1500 and numbers of 2000 share a row, the numbers
    // starting 1500 after the indent. With numbers of 2800 the sum is 4300, so the caption is
    // wrapped on its own and the numbers start at the indent below it.
    if (captionWidth + numbersWidth <= width) {
        text(fonts.text, caption, indent, captionWidth + 1);
        x += captionWidth;
    } else {
        height += text(fonts.text, caption, indent, width);
    }
    const qreal right = pages.width();
    text(fonts.mono, firstNumber, x, right - x);
    x += pages.Advance(fonts.mono, firstNumber);
    if (task.hasSecondOperand) {
        text(fonts.text, between, x, right - x);
        x += pages.Advance(fonts.text, between);
        text(fonts.mono, secondNumber, x, right - x);
    }
    height += monoLine;

    // Room to work: a column needs more than a conversion.
    height += line * (task.hasSecondOperand ? 4.5 : 2);
    // The working room above is blank height only. With a one-line instruction and the caption
    // beside the numbers, a task with two operands takes 1 + 0.2 + 4.5 + 1.9 = 7.6 text lines plus
    // the row of numbers, and one with a single operand 5.1.
    const QString answer = QStringLiteral("Ответ:");
    text(fonts.text, answer, indent, pages.Advance(fonts.text, answer) + 1);
    if (out != nullptr) {
        out->Line(indent + pages.Advance(fonts.text, answer) + line * 0.3, pages.width(),
                  height + line * 0.95);
    }
    height += line * 1.9;
    return height;
}

// The answers of one variant in a grid, the numbers in the fixed-pitch font.
qreal KeyAnswers(Pages& pages, const std::vector<Task>& tasks, bool draw) {
    const Fonts& fonts = pages.fonts();
    const qreal line = std::max(pages.LineHeight(fonts.text), pages.LineHeight(fonts.mono));
    if (tasks.empty()) {
        return draw
                   ? pages.Text(fonts.text, QStringLiteral("Заданий нет."), 0, 0, pages.width())
                   : pages.WrappedHeight(fonts.text, QStringLiteral("Заданий нет."), pages.width());
    }
    // Measured with the highest number, so the label column has room for the longest one.
    const qreal label = pages.Advance(fonts.bold, QStringLiteral("%1. ").arg(tasks.size()));
    qreal answerWidth = 0;
    for (const Task& task : tasks) {
        answerWidth = std::max(answerWidth, pages.Advance(fonts.mono, Cp(task.expectedAnswer)));
    }
    const qreal cell = label + answerWidth + line * 1.2;
    // At least one column, even when a cell is wider than the page; a zero here would also divide
    // by zero below.
    const int columns = std::max(1, static_cast<int>(pages.width() / cell));
    // Rounds up: 10 tasks in 4 columns give (10 + 3) / 4 = 3 rows.
    const int rows = (static_cast<int>(tasks.size()) + columns - 1) / columns;
    if (draw) {
        for (size_t i = 0; i < tasks.size(); ++i) {
            // Filled row by row: with 4 columns, index 5 lands in column 1 of row 1, both counted
            // from 0.
            const qreal x = cell * static_cast<qreal>(static_cast<int>(i) % columns);
            const qreal top = line * static_cast<qreal>(static_cast<int>(i) / columns);
            pages.Text(fonts.bold, QStringLiteral("%1.").arg(i + 1), x, top, label);
            // The second bound keeps the last column from reaching past the right edge.
            pages.Text(fonts.mono, Cp(tasks[i].expectedAnswer), x + label, top,
                       std::min(answerWidth + line, pages.width() - x - label));
        }
    }
    return line * rows;
}

// One task of the key with its worked solution, as the review shows it.
qreal KeySolution(Pages& pages, const Task& task, int number, bool draw) {
    const Fonts& fonts = pages.fonts();
    Pages* out = draw ? &pages : nullptr;
    const qreal line = std::max(pages.LineHeight(fonts.text), pages.LineHeight(fonts.mono));
    const qreal indent = pages.Advance(fonts.bold, QStringLiteral("000. "));
    const qreal width = pages.width() - indent;
    auto text = [&](const QFont& font, const QString& shown, qreal x, qreal top, qreal w) {
        return out != nullptr ? out->Text(font, shown, x, top, w)
                              : pages.WrappedHeight(font, shown, w);
    };
    text(fonts.bold, QStringLiteral("%1.").arg(number), 0, 0, indent);
    QString numbers = Cp(task.firstOperand);
    if (task.hasSecondOperand) {
        numbers += QStringLiteral(" и ") + Cp(task.secondOperand);
    }
    const QString answerLabel = QStringLiteral("ответ ");
    const qreal numbersWidth = pages.Advance(fonts.mono, numbers + QStringLiteral(": "));
    text(fonts.mono, numbers + QStringLiteral(":"), indent, 0, numbersWidth);
    text(fonts.text, answerLabel, indent + numbersWidth, 0,
         pages.Advance(fonts.text, answerLabel) + 1);
    text(fonts.mono, Cp(task.expectedAnswer),
         indent + numbersWidth + pages.Advance(fonts.text, answerLabel), 0,
         std::max(line, width - numbersWidth - pages.Advance(fonts.text, answerLabel)));
    qreal height = line;
    // Solved anew on each call, for measuring and for drawing and in both passes, so the layout
    // relies on `SolveTask` giving the same result for the same task.
    const WorkedSolution solution = SolveTask(task);
    const qreal smallLine = pages.LineHeight(fonts.smallMono);
    // Column lines are placed one by one in the fixed-pitch font, so characters at the same
    // position stay under each other; each counts as one line.
    for (const std::string& columnLine : solution.column) {
        text(fonts.smallMono, Cp(columnLine), indent, height, width);
        height += smallLine;
    }
    for (const SolutionStep& step : solution.steps) {
        // Steps are prose and may wrap, so their measured height is added instead of a fixed line.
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

// Runs once to count and once to draw, and both runs must break pages at the same places or the
// printed total would be wrong. `MakeVariant` is called again for the key and in each pass, so the
// key matches the sheets only while the same work and number give the same tasks.
int Lay(QPagedPaintDevice& device, QPainter* painter, int total, const VariantsPrintout& printout) {
    Pages pages(device, painter, total);
    const Fonts& fonts = pages.fonts();
    const qreal line = pages.LineHeight(fonts.text);
    // The range includes both ends: `first` 5 and `count` 3 give variants 5 to 7. A count below 1
    // is treated as 1.
    const std::int64_t last = printout.first + std::max(printout.count, 1) - 1;
    bool started = false;
    if (printout.variants) {
        for (std::int64_t number = printout.first; number <= last; ++number) {
            // The device already has its first page, so a break comes only between variants, and
            // before the key only if sheets precede it.
            if (started) {
                pages.NewPage();
            }
            started = true;
            // Set after `NewPage`, which has just written the previous variant's label on the page
            // it closed.
            pages.SetFootLabel(QStringLiteral("Вариант %1").arg(number));
            SheetHead(pages, printout.title, number);
            const std::vector<Task> tasks = MakeVariant(printout.work, number);
            if (tasks.empty()) {
                pages.Skip(pages.Text(fonts.text, NoTasksText(printout.work), 0, 0, pages.width()));
            }
            for (size_t i = 0; i < tasks.size(); ++i) {
                const int taskNumber = static_cast<int>(i) + 1;
                // Measured first, because `Keep` may move to a new page and the drawing below
                // starts from wherever the cursor then is. A page begun here has no sheet head;
                // its foot names the variant.
                pages.Keep(TaskBlock(pages, tasks[i], taskNumber, false));
                pages.Skip(TaskBlock(pages, tasks[i], taskNumber, pages.drawing()));
            }
        }
    }
    if (printout.key) {
        if (started) {
            pages.NewPage();
        }
        pages.SetFootLabel(QStringLiteral("Ключ"));
        pages.Skip(pages.Text(fonts.title, QStringLiteral("Ключ с ответами"), 0, 0, pages.width()));
        pages.Skip(pages.Text(fonts.text, printout.title, 0, 0, pages.width()));
        pages.Skip(line * 0.6);
        // Added to the first block under a heading when asking for room, so that a heading is not
        // left alone at the foot of a page.
        const qreal headingHeight = pages.LineHeight(fonts.heading) + line * 0.2;
        for (std::int64_t number = printout.first; number <= last; ++number) {
            const std::vector<Task> tasks = MakeVariant(printout.work, number);
            const QString heading = QStringLiteral("Вариант %1").arg(number);
            if (!printout.solutions) {
                // Without solutions the heading and the whole grid of a variant are kept together.
                pages.Keep(headingHeight + KeyAnswers(pages, tasks, false));
                pages.Skip(pages.Text(fonts.heading, heading, 0, 0, pages.width()) + line * 0.2);
                pages.Skip(KeyAnswers(pages, tasks, pages.drawing()) + line * 0.6);
                continue;
            }
            // With solutions only the heading and the first task are held together; the later
            // tasks each ask for their own room, so a variant may run over several pages. An empty
            // variant reserves one line for its sentence.
            pages.Keep(headingHeight +
                       (tasks.empty() ? line : KeySolution(pages, tasks.front(), 1, false)));
            pages.Skip(pages.Text(fonts.heading, heading, 0, 0, pages.width()) + line * 0.2);
            if (tasks.empty()) {
                pages.Skip(KeyAnswers(pages, tasks, pages.drawing()));
            }
            for (size_t i = 0; i < tasks.size(); ++i) {
                const int taskNumber = static_cast<int>(i) + 1;
                pages.Keep(KeySolution(pages, tasks[i], taskNumber, false));
                pages.Skip(KeySolution(pages, tasks[i], taskNumber, pages.drawing()));
            }
            pages.Skip(line * 0.6);
        }
    }
    pages.Finish();
    return pages.pages();
}

}  // namespace

// `Pages` reads the page layout back from the device, so the layout follows the size and margins
// the device really has.
void AskForA4(QPagedPaintDevice& device) {
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageMargins(
        QMarginsF(kMarginMillimetres, kMarginMillimetres, kMarginMillimetres, kMarginMillimetres),
        QPageLayout::Millimeter);
}

// Page size, margins and resolution must be set before the call, since the counting pass already
// measures with them, before the painter has begun.
int PrintVariants(QPagedPaintDevice& device, const VariantsPrintout& printout) {
    const int total = Lay(device, nullptr, 0, printout);
    QPainter painter;
    // The only way to give 0: a layout that ran has at least one page.
    if (!painter.begin(&device)) {
        return 0;
    }
    const int pages = Lay(device, &painter, total, printout);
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
        QPdfWriter writer(&pdf);
        writer.setTitle(printout.title);
        writer.setCreator(kApplicationTitle);
        // Must come before the layout, which works in device pixels; at 600 dpi a millimetre is
        // about 23.6 of them.
        writer.setResolution(600);
        AskForA4(writer);
        pages = PrintVariants(writer, printout);
    }
    // Leaves before the output step, so a file already at that path is not touched.
    if (pages == 0) {
        error = QStringLiteral("не удалось разместить варианты на страницах PDF для %1").arg(file);
        return false;
    }
    // The view passed below does not copy the bytes, so `pdf` must stay alive and unchanged until
    // the write returns. The writer has gone out of scope by now and is done with the buffer.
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

// Cuts the suffix and its dot from the end of the path, so the folder is kept: "урок.pdf" has 8
// characters, and 8 - 3 - 1 leaves "урок". Only the last suffix counts, so "а.б.pdf" gives
// "а.б-ключ.pdf"; a name without one, "урок", gives "урок-ключ.pdf".
QString SeparateKeyFile(const QString& variantsFile) {
    const QFileInfo info(variantsFile);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty()
                             ? variantsFile
                             : variantsFile.left(variantsFile.size() - suffix.size() - 1);
    return stem + QStringLiteral("-ключ.") + (suffix.isEmpty() ? QStringLiteral("pdf") : suffix);
}

}  // namespace radix::ui
