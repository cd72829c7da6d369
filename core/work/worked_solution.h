// Worked solutions of generated tasks, step by step as the methods are taught at school.
#pragma once

#include <string>
#include <vector>

#include "core/work/task_generator.h"

namespace radix {

/// One step of a worked solution.
struct SolutionStep {
    std::string text;    ///< Windows-1251; numbers written in their own bases
    std::string result;  ///< the number the step arrives at, written as the answer is; may be empty
};

/// A task worked through. The last step's result is the answer.
struct WorkedSolution {
    std::vector<SolutionStep> steps;
    /// The column as it is written on paper, for the arithmetic kinds; lines for a fixed-pitch
    /// font, empty for the conversions.
    std::vector<std::string> column;
};

/// A multiplication with more partial products than this writes out only the first
/// `kPartialProductsWhenCut` of them, says how many it left out, and goes on to the sum.
inline constexpr int kMostPartialProductsWritten = 6;
inline constexpr int kPartialProductsWhenCut = 4;

/// Works through a task as the generator made it. Computes from the operands alone, digit by
/// digit, never from `expectedAnswer`; gives no steps when an operand is not a number of its
/// base.
WorkedSolution SolveTask(const Task& task);

/// The lines a pupil writes on paper to work a task out, below what the sheet prints: for a
/// conversion the lines of the ladder of divisions or of the sum of powers, without the answer;
/// for an arithmetic task the lines of the column under its first rule (the answer, or the
/// partial products, their rule and their sum). At least 1.
int HandwrittenLineCount(const Task& task);

}  // namespace radix
