// The check of one block read into dataInOut against its pattern.
#pragma once

namespace storestress {

// Word 0 (the file number on disk, compared by the caller) is set to entry k first. A
// folded OR and AND tell whether every word equals the pattern; only a wrong block is
// scanned word by word, each wrong word reported and counted in errors until they pass
// 9. mode 1 puts an empty line before each report. Returns 1 for a correct block.
int checkData(int k, int fileNumber, int mode);

}  // namespace storestress
