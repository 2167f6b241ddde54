#pragma once
// Replacing a file's content as a whole, so that no crash, signal or full disk ever leaves
// it half-written.
#include <string>
#include <sys/types.h>

// Writes content into a new temporary file beside target (same folder: the rename cannot
// cross file systems), with the given mode, forced to the disk when sync is set, then
// renamed over target. On failure nothing is left behind, target keeps what it had, and
// error says why (the system's message).
bool ReplaceFileContent(const std::string& target, const std::string& content, mode_t mode, bool sync,
                        std::string& error);
