// The peer loops again, built with the compiler's -O3 left entirely free.
#define PEER_SPACE peer_free
#include "emberfloat_peer.cpp"
