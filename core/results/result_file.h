#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <sys/stat.h>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"
#include "core/files/posix_file.h"
#include "core/results/result_record.h"

// Reading back the report blocks the program appends to a result file: the one way in for
// the tool, the window, the tests and the fuzzer.
namespace radix {

/// How a reading may use the machine.
struct ResultReading {
    /// The most parse threads for a file large enough to be split, besides the calling thread,
    /// which parses the next segment itself whenever theirs are not ready; never more than one
    /// fewer than the cores the process may run on (0: that many), and on one core none, the
    /// file read in order. Each holds a few batches of bounded size, so memory grows with them,
    /// not with the file.
    unsigned workers = 0;
    /// The bytes of one segment; a file of no more than one is read on the calling thread.
    std::uint64_t segmentSize = 4 * 1024 * 1024;
    /// When set, the records parsed on worker threads reach the visitor as rows this writes
    /// there (OnRows), once it is ready; the others still come one by one (OnRecord).
    const ResultRowFormat* format = nullptr;
};

/// Parses a result file's bytes already in memory. Lines may end in CR LF or LF. A damaged
/// block is skipped up to the next line that ends in the 60 "+" opening a block; empty lines
/// between blocks are ignored.
void ParseResultText(std::string_view bytes, ResultFileVisitor& visitor);

/// Parses as ParseResultText does, but fed `pieceSize` bytes at a time, as reading a file
/// cuts it; for tests of lines and blocks cut by the read buffer's end.
void ParseResultTextInPieces(std::string_view bytes, std::size_t pieceSize,
                             ResultFileVisitor& visitor);

/// Opens the result file named by `path` for reading, without waiting and left non-blocking,
/// and gives its `info`. Only a regular file is opened: a FIFO (with a writer or without), a
/// socket or a device is refused at once, a folder gives EISDIR, a NUL in the name is refused.
bool OpenResultFileForReading(const HostPath& path, UniqueFd& file, struct stat& info,
                              FileFailure& failure);

/// Reads the result file named by `path` in bounded memory, under a shared fcntl read lock
/// (waiting a few seconds for a writer; unlocked where locks are unsupported), so a block being
/// appended is never seen half-written. Only regular files are read: a folder, FIFO, socket or
/// device is refused at once, whether anything writes to it or not. A large file is parsed in
/// segments on `reading.workers` threads; the blocks and problems reach `visitor` on the
/// calling thread in file order all the same, and what `visitor` throws reaches the caller once
/// those threads have ended. On failure gives false and fills `failure`; what was already
/// passed to the visitor stands.
bool ReadResultFile(const HostPath& path, ResultFileVisitor& visitor, FileFailure& failure,
                    const ResultReading& reading = {});

/// Opens the result file named by `path` and takes its shared read lock as ReadResultFile does,
/// for a reader that reads more than the file under that lock (see ReadOpenResultFile).
bool OpenResultFileUnderReadLock(const HostPath& path, UniqueFd& file, FileFailure& failure);

/// Reads the open regular file `fd` from its start as ReadResultFile reads a file, taking no
/// lock: the caller holds the one it needs.
bool ReadOpenResultFile(int fd, ResultFileVisitor& visitor, FileFailure& failure,
                        const ResultReading& reading = {});

}  // namespace radix
