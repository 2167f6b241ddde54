#pragma once
// morvex-cli's export document through the document module (libmorvex-document.so), loaded
// on first use.
#include <string>

class TKernel;

// Writes the export document of the kernel's current state to path; returns an empty text,
// or what went wrong (the module missing included).
std::string SaveDocumentThroughModule(TKernel& kernel, const std::string& path);
