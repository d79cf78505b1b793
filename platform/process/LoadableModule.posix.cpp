#include "platform/process/LoadableModule.h"

#include <dlfcn.h>

namespace quorvel {
namespace {

std::string LoaderReason() {
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

}  // namespace

// Lazily: binding all of the toolkit and the engine at once would cost the
// first start time. The module binds its own calls at load (see
// quorvel_add_loadable_module), so one that needs a routine the system lacks
// still fails here rather than later.
// The toolkit and the engine keep threads and exit handlers of their own:
// a module that brought them stays mapped until the process ends.
TLoadableModule::TLoadableModule(const std::string& Path) : FPath(Path) {
    FHandle = dlopen(Path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!FHandle) throw EModuleError(LoaderReason());
}

TLoadableModule::~TLoadableModule() { dlclose(FHandle); }

void* TLoadableModule::Address(const char* Name) const {
    void* address = dlsym(FHandle, Name);
    if (!address) throw EModuleError(FPath + ": no routine " + Name);
    return address;
}

}  // namespace quorvel
