#pragma once
// Who hears of a page's calls while the page waits for them.

namespace quorvel {

// Told on the main loop while a page waits for one of its calls: when the
// call begins and, before the page gets its answer, when it has ended.
class TScriptCallListener {
public:
    virtual void CallBegan() noexcept = 0;
    virtual void CallEnded() noexcept = 0;

protected:
    ~TScriptCallListener() = default;
};

}  // namespace quorvel
