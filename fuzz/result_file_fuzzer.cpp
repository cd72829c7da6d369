// Feeds arbitrary bytes to the result file reader: whole, cut into pieces as a read buffer
// cuts a file, a byte at a time, from a real file, and from a real file in segments on
// several threads; and written over good blocks. Traps
// when the readings disagree, when the blocks and
// skipped stretches are out of order or overlap, or when a record holds what no whole block
// can give.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_report.h"
#include "core/results/result_file.h"
#include "memory_file.h"
#include "tests/core/collected_results.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

using Items = radix::testing::CollectedResults;

std::int64_t LineCount(std::string_view bytes) {
    std::int64_t lines = 0;
    for (char c : bytes) {
        lines += c == '\n';
    }
    return lines + (!bytes.empty() && bytes.back() != '\n');
}

// Each block and each skipped stretch comes after the one before and inside the file.
void CheckOrder(const Items& items, std::int64_t lineCount) {
    std::int64_t next = 1;  // the first line not yet accounted for
    std::size_t problem = 0;
    auto checkProblems = [&](std::size_t recordsBefore) {
        for (; problem < items.problems.size() && items.problemsAfter[problem] == recordsBefore;
             ++problem) {
            const radix::ResultFileProblem& skipped = items.problems[problem];
            Require(skipped.firstSkipped >= next);
            Require(skipped.firstSkipped <= skipped.lastSkipped);
            // The line found wrong may itself open the next block.
            Require(skipped.line >= skipped.firstSkipped);
            Require(skipped.line <= skipped.lastSkipped + 1);
            Require(!skipped.reason.empty());
            next = skipped.lastSkipped + 1;
            Require(next <= lineCount + 1);
        }
    };
    for (std::size_t index = 0; index < items.records.size(); ++index) {
        checkProblems(index);
        const radix::ResultRecord& record = items.records[index];
        Require(record.line >= next);
        Require(record.grade >= 1 && record.grade <= 5);
        for (const std::string* text : {&record.student.surname, &record.student.firstName,
                                        &record.student.classGroup, &record.workFileName}) {
            Require(text->find('\n') == std::string::npos);
            Require(text->size() <= radix::kLongestResultLine);
        }
        next = record.line + static_cast<std::int64_t>(radix::ResultReportLayout::kLineCount);
        Require(next <= lineCount + 1);
    }
    checkProblems(items.records.size());
    Require(problem == items.problems.size());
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
    radix::ParseResultText(bytes, whole);
    Items lineByLine;
    radix::ParseResultTextInPieces(bytes, 1, lineByLine);
    Require(lineByLine == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static radix::fuzzing::MemoryFile file("radix-result-file");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    Items whole;
    radix::ParseResultText(bytes, whole);
    CheckOrder(whole, LineCount(bytes));

    // The piece size comes from the input, so the fuzzer also tries where the cuts fall.
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
    Items pieces;
    radix::ParseResultTextInPieces(bytes, piece, pieces);
    Require(pieces == whole);
    CheckWholeBlocksReadAsLines(bytes);
    CheckWholeBlocksReadAsLines(EditedBlocks(bytes));

    file.Store(bytes);
    Items read;
    radix::FileFailure failure;
    Require(radix::ReadResultFile(radix::HostPath(file.path()), read, failure));
    Require(read == whole);

    // Segments as small as a byte, so that they begin and end in every kind of place; small
    // on a small input, a few hundred at most on a large one.
    Items segmented;
    const radix::ResultReading reading{
        .workers = size < 3 ? 1u : 1u + data[2] % 3,
        .segmentSize = size < 2 ? 1u : 1u + data[1] % 300 + size / 256,
    };
    Require(radix::ReadResultFile(radix::HostPath(file.path()), segmented, failure, reading));
    Require(segmented == whole);
    return 0;
}
