#pragma once

namespace radix {

/// The task kinds, numbered in the order a work run visits them; the same numbering orders
/// the per-kind lists of a work definition and the lines of a work file.
enum class TaskKind : int {
    BinToDec = 1,
    DecToBin,
    OctToDec,
    DecToOct,
    HexToDec,
    DecToHex,
    BinAdd,
    BinSub,
    BinMul,
    OctAdd,
    OctSub,
    OctMul,
    HexAdd,
    HexSub,
    HexMul,
};

inline constexpr int kTaskKindCount = 15;

/// Index of a kind in the per-kind arrays (0 for `BinToDec`).
constexpr int KindIndex(TaskKind kind) {
    return static_cast<int>(kind) - 1;
}

/// What a kind asks of the student, whatever its base.
enum class TaskFamily { ToDecimal, FromDecimal, Sum, Difference, Product };

constexpr TaskFamily FamilyOf(TaskKind kind) {
    const int number = static_cast<int>(kind);
    if (number <= static_cast<int>(TaskKind::DecToHex)) {
        return number % 2 == 1 ? TaskFamily::ToDecimal : TaskFamily::FromDecimal;
    }
    switch ((number - static_cast<int>(TaskKind::BinAdd)) % 3) {
        case 0:
            return TaskFamily::Sum;
        case 1:
            return TaskFamily::Difference;
        default:
            return TaskFamily::Product;
    }
}

/// The base other than 10 that a kind works in: 2, 8 or 16.
constexpr int BaseOf(TaskKind kind) {
    const int number = static_cast<int>(kind);
    const int group = number <= static_cast<int>(TaskKind::DecToHex)
                          ? (number - 1) / 2
                          : (number - static_cast<int>(TaskKind::BinAdd)) / 3;
    return group == 0 ? 2 : group == 1 ? 8 : 16;
}

}  // namespace radix
