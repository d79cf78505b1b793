// The guard on Windows is the system's named mapping: the name alone finds
// it, within this logon session, and the system frees it with the last
// handle, so nothing can delete it from under the first instance.
#include "app/UMapFile.h"

#include <string>

#include "platform/instance/NamedBlock.h"

namespace quorvel {
namespace {

// One set per process.
TUnicodeString MapName;
TNamedBlock MapHandle;      // the creating handle
TNamedBlock MapOpenHandle;  // opened by name, with the view

TGuardResult SendToRunningInstance(std::uint32_t Msg) {
    TNamedBlock view = TNamedBlock::OpenMapped(MapName, false);
    if (view.IsMapped() && SendWindowMessage({}, view.ReadHandle(), Msg, 0, 0, HandOverTimeoutMs) ==
                               TSendOutcome::soNoAnswer)
        return {TGuardOutcome::goNoAnswer, "the running Quorvel does not answer (no reply within " +
                                               std::to_string(HandOverTimeoutMs / 1000) + " s)"};
    return {TGuardOutcome::goLaterInstance, {}};
}

}  // namespace

TGuardResult OpenInstanceGuard(const TUnicodeString& Name, std::uint32_t Msg) {
    MapName = Name;
    TNamedBlockCreation creation = TNamedBlock::Create(MapName);
    MapHandle = std::move(creation.Block);
    if (creation.AlreadyExists) return SendToRunningInstance(Msg);
    if (!MapHandle.IsValid()) {
        // The name taken by another kind of object, or by another user:
        // without a block of ours there is no guard.
        if (!TNamedBlock::OpenMapped(MapName, false).IsMapped())
            return {TGuardOutcome::goRefused,
                    "cannot make sure that only one Quorvel runs: cannot create the instance block: " +
                        creation.Problem};
        return SendToRunningInstance(Msg);
    }
    MapOpenHandle = TNamedBlock::OpenMapped(MapName, true);
    if (!MapOpenHandle.IsMapped())
        return {TGuardOutcome::goRefused, "cannot make sure that only one Quorvel runs: cannot map the instance block"};
    return {TGuardOutcome::goFirstInstance, {}};
}

void WriteGuardWindowHandle(TWindowHandle handle) { MapOpenHandle.WriteHandle(handle); }

bool RenewInstanceGuard() { return false; }

void CloseInstanceGuard() {
    MapOpenHandle = TNamedBlock();
    MapHandle = TNamedBlock();
}

}  // namespace quorvel
