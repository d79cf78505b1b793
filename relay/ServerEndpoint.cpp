/*
 * Holds the relay's back-end address and port as globals, both empty until set.
 */
#include "relay/ServerEndpoint.h"

namespace quorvel {

TAnsiString ServerIp;
TAnsiString ServerPort;

}  // namespace quorvel
