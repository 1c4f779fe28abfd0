#pragma once
// What writing a string needs of a document's security handler: encrypting a
// copy of the string's bytes for the object that holds it.
//
// Documents do not carry their security handler yet. Until they do, Write
// finds a document's handler through the one process-wide lookup installed
// here; with none installed no document encrypts its strings. The lookup is
// meant to be set once at start-up (or by a test), before documents are
// written from several threads.
#include "SDF/Obj.h"

namespace kzr::SDF {

class iStringEncrypter {
public:
    virtual ~iStringEncrypter();
    // Encrypts the bytes in place for the object; the length may change.
    virtual void EncryptString(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) = 0;
};

// The handler of a document for its strings, or null for an unencrypted
// document.
using StringEncrypterLookup = iStringEncrypter* (*)(const SDFDocImpl& doc);

// Installs the lookup (null removes it) and answers the one it replaces.
StringEncrypterLookup SetStringEncrypterLookup(StringEncrypterLookup lookup) noexcept;

// The document's handler through the installed lookup; null without one.
iStringEncrypter* GetStringEncrypter(const SDFDocImpl& doc);

}  // namespace kzr::SDF
