#pragma once
// kzr::Layout::iFlowDocumentProvider: something that hands a finished flow
// document to the code that lays it out (the appearance builders). Every
// operation has a harmless default so that a provider overrides only what it
// has.
#include <memory>

namespace kzr::Layout {

class iFlowDocument;
class SimpleFlowDocument;

class iFlowDocumentProvider {
public:
    virtual ~iFlowDocumentProvider() = default;

    // The document to lay out; null when there is none.
    virtual iFlowDocument* GetFlowDocument() { return nullptr; }
    // The same document for a layout pass; by default the first accessor.
    virtual iFlowDocument* GetDocumentForLayout() { return GetFlowDocument(); }
    // The document with its owner, so that it may outlive the provider.
    virtual std::shared_ptr<SimpleFlowDocument> GetSharedDocument() { return nullptr; }
    // The document is complete and may be laid out.
    virtual bool IsReady() const { return false; }
    // The caller is done with the document.
    virtual void OnRelease() {}
    // The content is not wrapped in an aligning box.
    virtual bool IsUnwrapped() const { return false; }
};

}  // namespace kzr::Layout
