/*
 * Builds ReceiveExactly on Receive, looping over partial reads until Size bytes arrive or the
 * output ends.
 */
#include "tests/support/ChildProcess.h"

namespace quorvel::test {

std::string TChildProcess::ReceiveExactly(std::size_t Size) {
    std::string received;
    while (received.size() < Size) {
        const std::string piece = Receive(Size - received.size());
        if (piece.empty()) break;
        received += piece;
    }
    return received;
}

}  // namespace quorvel::test
