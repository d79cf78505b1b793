/*
 * Builds the settings file path from the executable's folder.
 */
#include "settings/SettingsFile.h"

#include "platform/process/ExecutablePath.h"

namespace quorvel {

std::string SettingsFilePath() { return ExecutableFolder() + "SetConfig.ini"; }

}  // namespace quorvel
