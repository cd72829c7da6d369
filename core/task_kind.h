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

}  // namespace radix
