#include "processor_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#if defined(__arm__)
#include <sys/auxv.h>
#endif

// This file is built for the oldest processor of its architecture (cmake: common/), and
// keeps to the C library, whose code is the system's own: no template of the C++ library,
// whose shared copy might come from another file built for the newer processor.

namespace processor {

// The rest of the build's processor options, given by cmake (common/): this file's own are
// the oldest processor's.
#if defined(SUITE_PROCESSOR_NEEDS)
const char* const kNeeded = SUITE_PROCESSOR_NEEDS;
#else
const char* const kNeeded = "";
#endif

namespace {

// Whether the space-separated list words holds the word of the given length at word.
bool hasWord(const char* words, const char* word, std::size_t length) {
  for (const char* at = words; *at != '\0';) {
    const std::size_t n = std::strcspn(at, " ");
    if (n == length && std::strncmp(at, word, length) == 0) return true;
    at += n;
    while (*at == ' ') ++at;
  }
  return false;
}

void copyWords(const char* from, std::size_t length, char* out, std::size_t size) {
  if (size == 0) return;
  std::size_t n = 0;
  bool gap = false;
  for (std::size_t i = 0; i < length && n + 1 < size; ++i) {
    const char c = from[i];
    if (c == ' ' || c == '\t') {
      gap = n > 0;
      continue;
    }
    if (gap && n + 2 < size) out[n++] = ' ';
    gap = false;
    out[n++] = c;
  }
  out[n] = '\0';
}

bool checked = false;

void readCpuinfo(char* out, std::size_t size) {
  static char text[16384];
  out[0] = '\0';
  const int fd = open("/proc/cpuinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t got = 0;
  while (got + 1 < sizeof text) {
    const ssize_t n = read(fd, text + got, sizeof text - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  text[got] = '\0';
  featuresFromCpuinfo(text, out, size);
}

// The words of a space-separated list joined as in a sentence: "a", "a and b", "a, b and c".
void joinWords(const char* words, char* out, std::size_t size) {
  std::size_t count = 0;
  for (const char* at = words; *at != '\0';) {
    const std::size_t length = std::strcspn(at, " ");
    count += length > 0 ? 1 : 0;
    at += length;
    while (*at == ' ') ++at;
  }
  std::size_t n = 0, index = 0;
  out[0] = '\0';
  for (const char* at = words; *at != '\0';) {
    const std::size_t length = std::strcspn(at, " ");
    if (length > 0) {
      const char* gap = index == 0 ? "" : index + 1 == count ? " and " : ", ";
      const int wrote = std::snprintf(out + n, size - n, "%s%.*s", gap, static_cast<int>(length), at);
      if (wrote < 0 || static_cast<std::size_t>(wrote) >= size - n) return;
      n += static_cast<std::size_t>(wrote);
      ++index;
    }
    at += length;
    while (*at == ' ') ++at;
  }
}

}  // namespace

bool unfitMessage(const char* program, const char* needed, const char* has, char* out, std::size_t size) {
  if (has[0] == '\0') return false;
  char lacking[128] = "";
  std::size_t lackingLength = 0;
  for (const char* word = needed; *word != '\0';) {
    const std::size_t length = std::strcspn(word, " ");
    if (length > 0 && !hasWord(has, word, length) && lackingLength + length + 2 < sizeof lacking) {
      if (lackingLength > 0) lacking[lackingLength++] = ' ';
      std::memcpy(lacking + lackingLength, word, length);
      lackingLength += length;
      lacking[lackingLength] = '\0';
    }
    word += length;
    while (*word == ' ') ++word;
  }
  if (lackingLength == 0) return false;
  char all[128];
  char missing[128];
  joinWords(needed, all, sizeof all);
  joinWords(lacking, missing, sizeof missing);
  std::snprintf(out, size,
                "%s: this build needs an ARMv7 processor with %s (a Raspberry Pi 2 or later); "
                "this processor lacks %s (its features: %s)\n",
                program, all, missing, has);
  return true;
}

void featuresFromCpuinfo(const char* cpuinfo, char* out, std::size_t size) {
  if (size > 0) out[0] = '\0';
  for (const char* line = cpuinfo; *line != '\0';) {
    const std::size_t length = std::strcspn(line, "\n");
    if (std::strncmp(line, "Features", 8) == 0) {
      const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
      if (colon != nullptr) {
        copyWords(colon + 1, static_cast<std::size_t>(line + length - colon - 1), out, size);
        return;
      }
    }
    line += length;
    if (*line == '\n') ++line;
  }
}

void featuresFromArmHwcap(unsigned long hwcap, char* out, std::size_t size) {
  // The kernel's names of the bits, lowest first (arch/arm's hwcap_str).
  static const char* const names[] = {"swp",    "half",    "thumb", "26bit",   "fastmult", "fpa",
                                      "vfp",    "edsp",    "java",  "iwmmxt",  "crunch",   "thumbee",
                                      "neon",   "vfpv3",   "vfpv3d16", "tls",  "vfpv4",    "idiva",
                                      "idivt",  "vfpd32",  "lpae",  "evtstrm"};
  if (size == 0) return;
  out[0] = '\0';
  std::size_t n = 0;
  for (std::size_t bit = 0; bit < sizeof names / sizeof names[0]; ++bit) {
    if ((hwcap & (1UL << bit)) == 0) continue;
    const int wrote = std::snprintf(out + n, size - n, "%s%s", n > 0 ? " " : "", names[bit]);
    if (wrote < 0 || static_cast<std::size_t>(wrote) >= size - n) {
      out[n] = '\0';
      break;
    }
    n += static_cast<std::size_t>(wrote);
  }
}

void refuseUnfit() {
  if (checked || kNeeded[0] == '\0') return;
  checked = true;
  char has[1024] = "";
#if defined(__arm__)
  featuresFromArmHwcap(getauxval(AT_HWCAP), has, sizeof has);
#endif
  if (has[0] == '\0') readCpuinfo(has, sizeof has);
  char message[1400];
  if (!unfitMessage(program_invocation_short_name, kNeeded, has, message, sizeof message)) return;
  const ssize_t ignored = write(2, message, std::strlen(message));
  (void)ignored;
  _exit(kUnfitStatus);
}

namespace {

// Before every other initialiser of the program, whose code may already be the newer
// processor's.
__attribute__((constructor(101))) void checkFirst() { refuseUnfit(); }

}  // namespace

}  // namespace processor
