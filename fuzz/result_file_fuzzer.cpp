// Feeds arbitrary bytes to the result file reader: whole, cut into pieces as a read buffer
// cuts a file, a byte at a time, from a real file, and from a real file in segments on
// several threads; and written over good blocks. Traps
// when the readings disagree, when the blocks and
// skipped stretches are out of order or overlap, or when a record holds what no whole block
// can give.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result_file.h"
#include "core/result_file_segments.h"
#include "core/result_report.h"
#include "memory_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

using Item = std::variant<radix::ResultRecord, radix::ResultFileProblem>;

struct Items : radix::ResultFileVisitor, radix::ResultFileViewVisitor {
    std::vector<Item> items;
    void OnRecord(const radix::ResultRecord& record) override { items.emplace_back(record); }
    void OnRecord(const radix::ResultRecordView& view) override {
        radix::CopyRecord(view, std::get<radix::ResultRecord>(items.emplace_back()));
    }
    void OnProblem(const radix::ResultFileProblem& problem) override {
        items.emplace_back(problem);
    }
};

std::int64_t LineCount(std::string_view bytes) {
    std::int64_t lines = 0;
    for (char c : bytes) {
        lines += c == '\n';
    }
    return lines + (!bytes.empty() && bytes.back() != '\n');
}

// Each block and each skipped stretch comes after the one before and inside the file.
void CheckOrder(const std::vector<Item>& items, std::int64_t lineCount) {
    std::int64_t next = 1;  // the first line not yet accounted for
    for (const Item& item : items) {
        if (const auto* record = std::get_if<radix::ResultRecord>(&item)) {
            Require(record->line >= next);
            Require(record->grade >= 1 && record->grade <= 5);
            for (const std::string* text : {&record->student.surname, &record->student.firstName,
                                            &record->student.classGroup, &record->workFileName}) {
                Require(text->find('\n') == std::string::npos);
                Require(text->size() <= radix::kLongestResultLine);
            }
            next = record->line + static_cast<std::int64_t>(radix::ResultReportLayout::kLineCount);
        } else {
            const auto& problem = std::get<radix::ResultFileProblem>(item);
            Require(problem.firstSkipped >= next);
            Require(problem.firstSkipped <= problem.lastSkipped);
            // The line found wrong may itself open the next block.
            Require(problem.line >= problem.firstSkipped);
            Require(problem.line <= problem.lastSkipped + 1);
            Require(!problem.reason.empty());
            next = problem.lastSkipped + 1;
        }
        Require(next <= lineCount + 1);
    }
}

// Three blocks as the report writes them, then each three bytes of the input (an offset of
// two and a byte) written over them: near-whole blocks, which the reader takes whole when
// they are good and line by line when not.
std::string EditedBlocks(std::string_view edits) {
    const radix::ResultReportLayout& layout = radix::ReportLayout();
    auto boxed = [](const std::string& label, const std::string& value) {
        std::string line = label + value;
        if (line.size() + 2 < radix::ResultReportLayout::kBoxWidth) {
            line.append(radix::ResultReportLayout::kBoxWidth - 2 - line.size(), ' ');
        }
        return line + " +\r\n";
    };
    std::string text;
    // One work file's name runs past the box, the others fit it.
    for (const char* workFile : {"/home/teacher/works/a-rather-long-name.exm", "a.exm", "b.exm"}) {
        text += layout.border + "\r\n" + layout.emptyBoxLine + "\r\n" +
                boxed(layout.surname, "Ivanov") + boxed(layout.firstName, "Ivan") +
                boxed(layout.classGroup, "7A") + boxed(layout.workFile, workFile) +
                boxed(layout.answered, "20") + boxed(layout.correct, "17") +
                boxed(layout.grade, "4") + layout.emptyBoxLine + "\r\n" + layout.border +
                "\r\n\r\n";
    }
    for (std::size_t at = 0; at + 3 <= edits.size(); at += 3) {
        std::size_t offset = static_cast<unsigned char>(edits[at]) * 256u +
                             static_cast<unsigned char>(edits[at + 1]);
        text[offset % text.size()] = edits[at + 2];
    }
    return text;
}

// Whole, and a byte at a time, which never holds a whole block and so goes line by line.
void CheckWholeBlocksReadAsLines(std::string_view bytes) {
    Items whole;
    radix::ParseResultText(bytes, static_cast<radix::ResultFileVisitor&>(whole));
    Items lineByLine;
    radix::ParseResultTextInPieces(bytes, 1, lineByLine);
    Require(lineByLine.items == whole.items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static radix::fuzzing::MemoryFile file("radix-result-file");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Items whole;
    radix::ParseResultText(bytes, static_cast<radix::ResultFileVisitor&>(whole));
    CheckOrder(whole.items, LineCount(bytes));

    // The piece size comes from the input, so the fuzzer also tries where the cuts fall.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
    Items pieces;
    radix::ParseResultTextInPieces(bytes, piece, pieces);
    Require(pieces.items == whole.items);
    CheckWholeBlocksReadAsLines(bytes);
    CheckWholeBlocksReadAsLines(EditedBlocks(bytes));

    file.Store(bytes);
    Items read;
    radix::FileFailure failure;
    Require(radix::ReadResultFile(radix::HostPath(file.path()),
                                  static_cast<radix::ResultFileVisitor&>(read), failure));
    Require(read.items == whole.items);

    // Segments as small as a byte, so that they begin and end in every kind of place.
    const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    Require(fd >= 0);
    Items segmented;
    // Small on a small input; a few hundred segments at most on a large one.
    const std::uint64_t segmentSize = size < 2 ? 1 : 1 + data[1] % 300 + size / 256;
    const unsigned workers = size < 3 ? 1 : 1 + data[2] % 3;
    Require(radix::ReadResultFileInSegments(fd, size, segmentSize, workers, segmented, failure));
    ::close(fd);
    Require(segmented.items == whole.items);
    return 0;
}
