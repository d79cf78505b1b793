// SIGINT and SIGTERM are taken by a thread of their own.
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "tools/ServeStop.h"

namespace quorvel::tool {

struct TStopOnRequest::TImpl {
    sigset_t Signals;
    std::thread Waiter;
};

TStopOnRequest::TStopOnRequest(std::function<void()> Stop) : FImpl(std::make_unique<TImpl>()) {
    sigemptyset(&FImpl->Signals);
    sigaddset(&FImpl->Signals, SIGINT);
    sigaddset(&FImpl->Signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &FImpl->Signals, nullptr);  // inherited by every later thread
    FImpl->Waiter = std::thread([signals = FImpl->Signals, Stop = std::move(Stop)] {
        int signal = 0;
        sigwait(&signals, &signal);
        Stop();
    });
}

TStopOnRequest::~TStopOnRequest() {
    pthread_kill(FImpl->Waiter.native_handle(), SIGTERM);
    FImpl->Waiter.join();
}

}  // namespace quorvel::tool
