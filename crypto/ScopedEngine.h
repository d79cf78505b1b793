#pragma once
// An engine choice for the length of a scope: selected on construction, the
// one before restored on destruction. Select returns the engine it replaces.

namespace quorvel {

template <typename TEngine, TEngine (*Select)(TEngine)>
class TScopedEngine {
public:
    explicit TScopedEngine(TEngine engine) : FPrevious(Select(engine)) {}
    ~TScopedEngine() { Select(FPrevious); }
    TScopedEngine(const TScopedEngine&) = delete;
    TScopedEngine& operator=(const TScopedEngine&) = delete;

private:
    TEngine FPrevious;
};

}  // namespace quorvel
