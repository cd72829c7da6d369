#pragma once

// Stand-in for the core's result-file reader until it lands: the same names, over the
// command line's reader.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_failure.h"
#include "core/host_path.h"
#include "core/student_info.h"

namespace radix {

struct ResultRecord {
    StudentInfo student;
    std::string workFileName;
    std::int32_t answeredCount = 0;
    std::int32_t correctCount = 0;
    int grade = 0;
    std::int64_t line = 0;
};

struct ResultFileProblem {
    std::int64_t line = 0;
    std::string reason;
    std::int64_t firstSkipped = 0, lastSkipped = 0;
};

class ResultFileVisitor {
public:
    virtual ~ResultFileVisitor() = default;
    virtual void OnRecord(const ResultRecord&) = 0;
    virtual void OnProblem(const ResultFileProblem&) = 0;
};

bool ReadResultFile(const HostPath& path, ResultFileVisitor& visitor, FileFailure& failure);

}  // namespace radix
