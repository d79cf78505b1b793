// A module that calls a routine no library defines, as one built against a
// newer system than the desk's would.
extern "C" void QuorvelRoutineNoLibraryHas();

extern "C" void QuorvelModuleEntry() { QuorvelRoutineNoLibraryHas(); }
