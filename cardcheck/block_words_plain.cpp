// Names the space plain before the shared loop body is included.
#define BLOCK_WORDS_SPACE plain
#include "block_words_body.inc"
