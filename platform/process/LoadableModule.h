#pragma once
// A library of the program's own, loaded at run time from a path, so that a
// start that does not need it never maps it nor what it links.

#include <stdexcept>
#include <string>

namespace quorvel {

// A module that cannot be loaded, or lacks a routine; what() has the
// system's reason.
class EModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TLoadableModule {
public:
    // Loads the library at Path (UTF-8 on Windows, bytes elsewhere); throws
    // EModuleError when it cannot.
    explicit TLoadableModule(const std::string& Path);
    ~TLoadableModule();
    TLoadableModule(const TLoadableModule&) = delete;
    TLoadableModule& operator=(const TLoadableModule&) = delete;

    // The routine exported under Name, as TRoutine (a function pointer type);
    // throws EModuleError when the module has none.
    template <typename TRoutine>
    TRoutine Routine(const char* Name) const {
        return reinterpret_cast<TRoutine>(Address(Name));
    }

private:
    void* Address(const char* Name) const;

    std::string FPath;
    void* FHandle = nullptr;
};

}  // namespace quorvel
