// The plug-ins' log "kvtplayer.log": one file per process, shared by every
// game host of the process and by the file system threads that log through
// them. Lines are written whole under a lock. A host holds the log for the
// length of its session; the file is opened by the first line written while
// some host holds it, created afresh at that opening, and closed when the
// last holder lets go. A line written while nobody holds the log is dropped:
// opening the file then would start a new log and wipe the session that
// just ended.
#pragma once

#include <string>

namespace PluginLog {

// Writes one line at level (0 INF, 1 WAR, 2 ERR); lowFolder selects the
// Internet cache's "Low" folder as base when the file is not open yet.
// False when the line was not written, also when nobody holds the log.
bool Write(int level, const std::string& message, bool lowFolder);

// A host that logs holds the log for its session; the last release closes
// the file.
void AddUser();
void ReleaseUser();

// The full path of the open log file, empty when none is open.
std::string CurrentPath();

#ifdef VELMOR_GAMEHOST_TEST_SEAMS
// Test flavour only (gamehost_loopback): folders that stand for the shell's
// local application-data and Internet cache folders ("" restores them); the
// log's own folders below them are made as without. The shipped flavour has
// no such entry.
void SetShellFoldersForTesting(const std::string& localAppData, const std::string& internetCache);
#endif

}  // namespace PluginLog
