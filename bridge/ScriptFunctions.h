#pragma once
// The table of script functions the page can call.

namespace quorvel {

// Makes the script functions callable by the page; once per process, as the
// last step of loading the main page.
void BindScriptFunctions();

}  // namespace quorvel
