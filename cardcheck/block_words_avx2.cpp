// Built with -mavx2, and run only where the processor has it.
#define BLOCK_WORDS_SPACE avx2
#include "block_words_body.inc"
