// The lines of cardcheck's results file (Cardlog.txt), the one place both the program that
// writes them and the front-end that reads them take their words from. A run appends; the
// latest run starts at its title line. Every line is whole; numbers of bytes are whole
// numbers, speeds have two decimals. In the order a run writes them:
//
//   cardcheck: card check of /media/card
//   Tag: 5b0c9e2a41d7f3e8
//   Device: 179:2 mmcblk0p2                     (no name where the kernel has none: "Device: 0:52")
//   Direct I/O: used
//   Direct I/O: refused by the file system: buffered, synced with fdatasync, pages dropped before reading
//   Removed: 3 files, 2147483648 bytes, of a check that did not end (tag 0c1d2e3f4a5b6c7d)
//   Speed file: 1073741824 bytes
//   Speed file: 268435456 bytes (the free space is short)
//   Speed run 1: sequential write 14.23 MB/s
//   Speed run 1: sequential read 22.10 MB/s
//   Speed run 1: random write 213.40 IOPS
//   Speed run 1: random read 883.00 IOPS
//     ... runs 2 and 3 ...
//   Speed: sequential write 14.23 MB/s (min 13.90, max 14.50)
//   Speed: sequential read 22.10 MB/s (min 21.00, max 22.50)
//   Speed: random write 213.40 IOPS (min 200.00, max 220.00)
//   Speed: random read 883.00 IOPS (min 850.00, max 900.00)
//   Speed ended: a write failed: Input/output error   (the class speeds' failure, in words)
//   Fill: card 34359738368 bytes, free 31628000000 bytes, margin 316280000 bytes, filling 31311720000 bytes in 30 files
//   Fill: card 34359738368 bytes, free 31628000000 bytes, limit 1073741824 bytes, filling 1073741824 bytes in 1 files
//   Fill write progress: 3489660928 of 31311720000 bytes, 21.30 MB/s
//   Fill write: 1073741824 bytes, 21.30 MB/s     (at each gigabyte done, and at the end: the step's speed)
//   Fill write ended: 3489660928 bytes: the disk is full (another writer took the space)
//   Fill write ended: 3489660928 bytes: a write failed: Input/output error
//   Fill read progress: ...                      (as for write)
//   Fill read: 1073741824 bytes, 40.00 MB/s
//   Fill blocks: ok 7650000, changed 0, corrupted 0, overwritten 5000, unreadable 0 (4096 bytes each)
//   Fill first failed: 8388608000 bytes          (the fill position of the first block not ok)
//   Fill wraps: 8388608000 bytes                 (overwritten blocks hold data written this much later)
//   Files: removed 30                            (or "Files: kept 30 in /media/card/boardsuite-card-<tag>")
//   Stopped: by a signal                         (what was checked so far is above)
//   Refused: the folder is on RAM: no card to check
//   Refused: too little free space to fill        (after the Fill line, which says the room)
//   Refused: the folder cannot be used: /media/card: No such file or directory
//   End of check
#pragma once

namespace card {

inline constexpr const char* kResultsFile = "Cardlog.txt";
inline constexpr const char* kTitle = "cardcheck: card check of ";
inline constexpr const char* kTag = "Tag: ";
inline constexpr const char* kDevice = "Device: ";
inline constexpr const char* kDirectIo = "Direct I/O: ";
inline constexpr const char* kDirectUsed = "used";
inline constexpr const char* kDirectRefused =
    "refused by the file system: buffered, synced with fdatasync, pages dropped before reading";
inline constexpr const char* kRemoved = "Removed: ";
inline constexpr const char* kSpeedFile = "Speed file: ";
inline constexpr const char* kSpeedShort = " (the free space is short)";
inline constexpr const char* kSpeedRun = "Speed run ";  // "Speed run N: FIGURE VALUE UNIT"
inline constexpr const char* kSpeed = "Speed: ";        // "Speed: FIGURE MEDIAN UNIT (min A, max B)"
inline constexpr const char* kSpeedEnded = "Speed ended: ";
inline constexpr const char* kFill = "Fill: ";
inline constexpr const char* kFillWrite = "Fill write: ";
inline constexpr const char* kFillWriteProgress = "Fill write progress: ";
inline constexpr const char* kFillWriteEnded = "Fill write ended: ";
inline constexpr const char* kFillRead = "Fill read: ";
inline constexpr const char* kFillReadProgress = "Fill read progress: ";
inline constexpr const char* kFillBlocks = "Fill blocks: ";
inline constexpr const char* kFillFirstFailed = "Fill first failed: ";
inline constexpr const char* kFillWraps = "Fill wraps: ";
inline constexpr const char* kFiles = "Files: ";
inline constexpr const char* kStopped = "Stopped: by a signal";
inline constexpr const char* kRefused = "Refused: ";
inline constexpr const char* kOnRam = "the folder is on RAM: no card to check";
inline constexpr const char* kTooLittleRoom = "too little free space to fill";
inline constexpr const char* kUnusable = "the folder cannot be used: ";
inline constexpr const char* kEnd = "End of check";

// The four class figures, as the lines name them.
inline constexpr const char* kSequentialWrite = "sequential write";
inline constexpr const char* kSequentialRead = "sequential read";
inline constexpr const char* kRandomWrite = "random write";
inline constexpr const char* kRandomRead = "random read";

// The Application Performance Class minima.
inline constexpr double kA1RandomReadIops = 1500;
inline constexpr double kA1RandomWriteIops = 500;
inline constexpr double kA1SequentialWriteMBs = 10;
inline constexpr double kA2RandomReadIops = 4000;
inline constexpr double kA2RandomWriteIops = 2000;

inline constexpr unsigned kBlockBytes = 4096;
// The sub-folder a check writes in, and so finds a check's leftovers by: prefix + 16 hex
// digits of the tag.
inline constexpr const char* kSubFolderPrefix = "boardsuite-card-";

}  // namespace card
