#pragma once
// Stops quorvel-tool serve when the user or the system asks it to end
// (Ctrl+C, SIGTERM at logout, a closed console), so that the run ends
// normally and the log gets written out.

#include <functional>
#include <memory>

namespace quorvel::tool {

class TStopOnRequest {
public:
    // Make it before any other thread, so that they all leave the requests
    // to it. Stop is called at most once, from another thread.
    explicit TStopOnRequest(std::function<void()> Stop);
    ~TStopOnRequest();
    TStopOnRequest(const TStopOnRequest&) = delete;
    TStopOnRequest& operator=(const TStopOnRequest&) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quorvel::tool
