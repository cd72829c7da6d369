// A result file parsed in segments on several threads gives exactly what it gives parsed in
// order, wherever the segments fall: in good blocks, in damaged stretches that run across
// them, in lines longer than a segment.
#include "core/result_file_segments.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <variant>
#include <vector>

#include "core/result_report.h"
#include "test_support.h"

namespace radix {
namespace {

using radix::testing::Cp;
using radix::testing::TempDir;

using Item = std::variant<ResultRecord, ResultFileProblem>;

struct Items : ResultFileVisitor, ResultFileViewVisitor {
    std::vector<Item> items;
    void OnRecord(const ResultRecord& record) override { items.emplace_back(record); }
    void OnRecord(const ResultRecordView& view) override {
        CopyRecord(view, std::get<ResultRecord>(items.emplace_back()));
    }
    void OnProblem(const ResultFileProblem& problem) override { items.emplace_back(problem); }
};

std::string Block(const std::string& surname, std::int32_t correct) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = "w.exm";
    run.definition.resultFileName = "r.dat";
    run.definition.gradeThreshold = {10, 8, 5, 2};
    run.answeredCount = 12;
    run.correctCount = correct;
    return FormatResultReport(run, {Cp(surname), Cp("Анна"), Cp("7А")});
}

// The pieces a file is made of; the damage is the kind the reader meets on a share.
std::vector<std::string> Pieces() {
    const std::string good = Block("Ли", 9);
    const std::string border = std::string(60, '+');
    std::string lf = good;
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) {
        lf.erase(at, 1);
    }
    return {
        good,
        Block("Александрова", 12),
        "stray line\r\n",
        "\r\n",
        "\n",
        border + "\r\n",
        border + "\r\n\r\n",
        good.substr(0, good.size() / 2),   // a block cut short, its line too
        good.substr(0, good.size() - 2),   // without its last empty line
        lf,                                // line feeds alone
        std::string(70000, 'x') + "\r\n",  // longer than the longest line kept
        good.substr(0, 200) + "\r\n\r\n",  // an empty line inside a block
        "\r\n\r\n\r\n" + border + "\r\nnot a block\r\n",
    };
}

std::vector<Item> ReadInSegments(const std::string& file, std::uint64_t segmentSize,
                                 unsigned workers) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    Items items;
    FileFailure failure;
    const std::uint64_t size = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
    EXPECT_TRUE(ReadResultFileInSegments(fd, size, segmentSize, workers, items, failure));
    ::close(fd);
    return items.items;
}

std::vector<Item> ParsedInOrder(const std::string& bytes) {
    Items items;
    ParseResultText(bytes, static_cast<ResultFileVisitor&>(items));
    return items.items;
}

// Files of every piece in turn, and of random runs of them; segments from a byte to more
// than the file, on one thread and on several.
TEST(ReadResultFileInSegmentsTest, GivesWhatTheFileGivesReadInOrder) {
    const std::vector<std::string> pieces = Pieces();
    std::vector<std::string> files;
    for (const std::string& piece : pieces) {
        files.push_back(pieces[0] + piece + pieces[0] + piece + piece + pieces[1]);
    }
    std::mt19937 random(20261222);
    for (int file = 0; file < 20; ++file) {
        std::string bytes;
        // Short files, which are tried with the smallest segments too, and long ones.
        const int count = file % 2 == 0 ? 12 : 60;
        for (int piece = 0; piece < count; ++piece) {
            // Mostly good blocks, as a real file is.
            std::size_t kind = random() % (2 * pieces.size());
            bytes += pieces[kind < pieces.size() ? kind : kind % 2];
        }
        files.push_back(bytes);
    }
    TempDir dir;
    const std::string file = dir.File("r.dat");
    for (std::size_t index = 0; index < files.size(); ++index) {
        radix::testing::WriteBytes(file, files[index]);
        const std::vector<Item> expected = ParsedInOrder(files[index]);
        for (std::uint64_t segmentSize : {1, 2, 3, 5, 64, 699, 700, 701, 4096, 100000, 10000000}) {
            // Segments of a few bytes each cost a thread's turn: enough on the smaller files.
            if (segmentSize < 64 && files[index].size() > 20000) {
                continue;
            }
            for (unsigned workers : {1u, 3u}) {
                EXPECT_EQ(ReadInSegments(file, segmentSize, workers), expected)
                    << "file " << index << ", segments of " << segmentSize << " bytes, " << workers
                    << " threads";
            }
        }
    }
}

}  // namespace
}  // namespace radix
