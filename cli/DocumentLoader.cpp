/*
 * Loads the document module at run time and calls its save function. Load or lookup failures come
 * back as text instead of being raised.
 */
#include "cli/DocumentLoader.h"

#include "platform/Modules.h"

std::string SaveDocumentThroughModule(TKernel& kernel, const std::string& path) {
    using TSave = void (*)(TKernel&, const std::string&, std::string&);
    std::string error;
    void* module = LoadModule("libmorvex-document.so", error);
    if (!module) return "cannot write the document: " + error;
    const auto save = reinterpret_cast<TSave>(ModuleFunction(module, "MorvexSaveDocument"));
    if (!save) return "cannot write the document: the document module lacks its function";
    std::string failure;
    // An empty failure text means the document was written.
    save(kernel, path, failure);
    return failure;
}
