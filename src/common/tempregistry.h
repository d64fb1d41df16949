#pragma once
// The temporary files that are being written right now, and the lock files of the runs
// under way, remembered so that an interrupted tavora-calc (Ctrl-C, a closed terminal, a
// batch system's SIGTERM) removes them on its way out instead of leaving hidden files
// beside the results.

#include <signal.h>

namespace tavora {

// Remembers path (absolute, or relative to the working folder, which the process never
// changes) until ForgetTemporary(slot). Safe from any thread. Returns the slot, or -1 when
// the table is full or the path too long: such a file is then not removed on a signal, which
// costs only a stale temporary that RemoveStaleTemporaries clears later.
int RememberTemporary(const char* path);
// The same for a run's lock file, held locked through fd: a signal removes it too, but only
// while path still names the file open as fd, so that it never removes a lock file that a
// later run made. Forgotten (ForgetTemporary) before fd is closed.
int RememberLockFile(const char* path, int fd);
void ForgetTemporary(int slot);

// The signals that stop a run and so remove its temporaries: SIGINT (Ctrl-C), SIGTERM (a
// batch system's time limit) and SIGHUP (a closed terminal). Threads other than the one that
// publishes files keep them blocked, and publishing blocks them for its renames.
sigset_t StopSignals();

// Around the renames of a set of files that appear together (FileSet::PublishAll), on the
// thread that renames them with the stop signals blocked. A handler that runs meanwhile on
// another thread (a `run` of several files at once) waits for the renames to end before it
// removes anything, so that no set is left half in place; a set whose renames would start
// after the handler began never starts (PublishingStarts then waits for the process's end).
void PublishingStarts();
void PublishingEnds();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every temporary and lock file
// still registered and end the process with _exit(128 + signal). For tavora-calc; call once from main.
void InstallTemporaryCleanupOnSignals();

}  // namespace tavora
