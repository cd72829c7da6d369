// Feeds arbitrary bytes to the result file reader: whole, cut into pieces as a read buffer
// cuts a file, a byte at a time, from a real file, and from a real file in segments on
// several threads, with the records given as they are and as rows written on those threads;
// and written over good blocks. Traps
// when the readings disagree, when the blocks and
// skipped stretches are out of order or overlap, or when a record holds what no whole block
// can give.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/report/report_layout.h"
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

// A row that holds all of a record but its line: each text after its length, then the counts.
struct RecordRows final : radix::ResultRowFormat {
    std::atomic<bool> ready = false;

    bool Ready() const override { return ready.load(); }
    std::size_t MostRowBytes(const radix::ResultRecordView& record) const override {
        return 4 * sizeof(std::uint32_t) + 3 * sizeof(std::int32_t) + record.surname.size() +
               record.firstName.size() + record.classGroup.size() + record.workFileName.size();
    }
    char* WriteRow(const radix::ResultRecordView& record, char* at) const override {
        for (std::string_view text :
             {record.surname, record.firstName, record.classGroup, record.workFileName}) {
            const auto size = static_cast<std::uint32_t>(text.size());
            std::memcpy(at, &size, sizeof size);
            std::memcpy(at + sizeof size, text.data(), size);
            at += sizeof size + size;
        }
        for (std::int32_t count :
             {record.answeredCount, record.correctCount, static_cast<std::int32_t>(record.grade)}) {
            std::memcpy(at, &count, sizeof count);
            at += sizeof count;
        }
        return at;
    }
};

// The records with their lines left out, as rows give them, read back from the rows; the
// format is made ready by the first record, or at once.
struct RowItems : Items {
    explicit RowItems(RecordRows& format) : format(format) {}

    void OnRecord(const radix::ResultRecordView& view) override {
        Items::OnRecord(view);
        records.back().line = 0;
        format.ready = true;
    }
    void OnRows(std::string_view rows, const radix::ResultGradeCounts& grades) override {
        Require(format.ready);
        radix::ResultGradeCounts counted{};
        while (!rows.empty()) {
            radix::ResultRecord& record = records.emplace_back();
            for (std::string* text : {&record.student.surname, &record.student.firstName,
                                      &record.student.classGroup, &record.workFileName}) {
                std::uint32_t textSize = 0;
                Require(rows.size() >= sizeof textSize);
                std::memcpy(&textSize, rows.data(), sizeof textSize);
                Require(rows.size() >= sizeof textSize + textSize);
                text->assign(rows.substr(sizeof textSize, textSize));
                rows.remove_prefix(sizeof textSize + textSize);
            }
            for (std::int32_t* count : {&record.answeredCount, &record.correctCount}) {
                Require(rows.size() >= sizeof *count);
                std::memcpy(count, rows.data(), sizeof *count);
                rows.remove_prefix(sizeof *count);
            }
            Require(rows.size() >= sizeof(std::int32_t));
            std::int32_t grade = 0;
            std::memcpy(&grade, rows.data(), sizeof grade);
            rows.remove_prefix(sizeof grade);
            record.grade = grade;
            Require(grade >= 1 && grade <= 5);
            ++counted[static_cast<std::size_t>(grade)];
        }
        Require(counted == grades);
    }

    RecordRows& format;
};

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

    // The same segments, with rows written on the workers.
    RecordRows format;
    format.ready = size >= 4 && data[3] % 2 == 0;
    RowItems rows(format);
    radix::ResultReading rowReading = reading;
    rowReading.format = &format;
    Require(radix::ReadResultFile(radix::HostPath(file.path()), rows, failure, rowReading));
    Items lineless = whole;
    for (radix::ResultRecord& record : lineless.records) {
        record.line = 0;
    }
    Require(rows == lineless);
    return 0;
}
