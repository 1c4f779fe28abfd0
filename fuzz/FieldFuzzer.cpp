// Fuzz target for interactive forms: the input is a file, opened through
// the document handle (the buffer entry point). Its form fields are walked,
// each field's type, name, value, flags, options, maximum length, trigger
// actions, value text, widgets and appearance names are read (with the
// widget readers: caption, default appearance, highlight), and
// then values are set on the first fields (texts, names, removal, option
// lists, deferred values by name), read-only flags set through the hook
// that signing uses, and the signed-field test run.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every field operation returns or throws kzr::Common::Exception (caught
// here); the walk ends, standing on each dictionary at most once (so no
// more often than the input has bytes), whatever /Kids and /Parent loops,
// shared nodes or depth the input holds; no sanitizer report; time and
// memory in proportion to the input and the caps below.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Field.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Annots/FormFieldAccessImpl.h"
#include "PDF/Annots/Widget.h"
#include "PDF/PDFDoc.h"
#include "SDF/FormFieldAccess.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

// Fields whose values are set (each set walks the form again).
constexpr std::size_t kMaxFieldsSet = 8;

// Each reader on its own, so that one failing does not hide the others.
template <class Step>
void Attempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

void ReadAttributes(SDF::Obj* dict) {
    const Field field(dict);
    Attempt([&] {
        for (int kind = 0; kind <= 19; ++kind) field.GetFlag(kind);
    });
    Attempt([&] { field.GetTerminalField(); });
    Attempt([&] { field.GetDefaultValue(); });
    Attempt([&] { field.GetOptExportValue(UString("x")); });
    Attempt([&] { field.GetOptDisplayValue(UString("x")); });
    Attempt([&] { field.GetJustification(); });
    Attempt([&] { field.GetMaxLen(); });
    Attempt([&] {
        for (int trigger = 0; trigger <= 22; ++trigger) field.GetTriggerAction(trigger);
    });
    Attempt([&] { GetFieldAdditionalAction(dict, "K"); });
    Attempt([&] { FieldValueToText(field, field.GetValue()); });
    Attempt([&] { FieldValueToText(field, field.GetDefaultValue()); });
    Attempt([&] { field.GetWidgets(); });
}

void ReadWidget(SDF::Obj* dict) {
    const Annots::Widget widget(dict);
    Attempt([&] { widget.GetField(); });
    Attempt([&] { widget.GetNormalCaption(); });
    Attempt([&] {
        UString da = widget.GetDefaultAppearance();
        std::string text = da.ConvertToUtf8();
        Annots::StripFontFromDA(text);
    });
    Attempt([&] { Annots::GetWidgetHighlightInfo(widget); });
}

void ReadField(SDF::Obj* dict) {
    try {
        Field field(dict);
        GetFullFieldName(dict);
        field.GetActualField();
        field.GetValue();
        field.GetFlags();
        GetOnStateName(dict);
        if (!field.IsValid()) return;
        field.GetType();
        SDF::Str probe("x");
        field.IsValueEqual(&probe);
        field.IsValueEqual(field.GetValue());
        FindOptIndex(field.FindInheritedAttribute("Opt"), UString("x"));
    } catch (const Common::Exception&) {
    }
    ReadAttributes(dict);
    ReadWidget(dict);
}

void SetValues(SDF::SDFDoc& doc, SDF::Obj* dict) {
    const Field field(dict);
    SDF::Str text("Yes");
    SDF::Name name("Off");
    const std::vector<UString> options{UString("a"), UString("x")};
    auto attempt = [](auto&& step) {
        try {
            step();
        } catch (const Common::Exception&) {
        }
    };
    attempt([&] { SetValue(field, &text, true); });
    attempt([&] { SetValue(field, &name, true); });
    attempt([&] { SetValue(field, field.GetValue(), false); });
    attempt([&] { SetValue(field, options); });
    attempt([&] { SetAppearanceState(dict, "Yes"); });
    attempt([&] { SetDeferredFieldValue(doc, GetFullFieldName(dict), &text); });
    attempt([&] { SetValue(field, nullptr, true); });
    attempt([&] {
        if (SDF::iFormFieldAccess* access = SDF::GetFormFieldAccess()) access->SetReadOnly(dict);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    // Signing and the signature query reach the fields through the hook
    // that start-up installs.
    PDF::InstallFormFieldAccess();
    try {
        PDFDoc doc(data, size);
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        std::vector<SDF::Obj*> fields;
        try {
            std::set<SDF::Obj*> seen;
            for (FieldIterator it = FieldIterator::Begin(sdf); !it.IsEnd(); it.Next()) {
                // Each dictionary once: more stops than bytes means a loop.
                if (!seen.insert(it.Current()).second || fields.size() > size) std::abort();
                fields.push_back(it.Current());
                ReadField(it.Current());
            }
        } catch (const Common::Exception&) {
        }
        for (std::size_t i = 0; i < fields.size() && i < kMaxFieldsSet; ++i) SetValues(sdf, fields[i]);
        try {
            ApplyDeferredFieldValues(sdf);
        } catch (const Common::Exception&) {
        }
        try {
            doc.HasCryptographicSignatures();
        } catch (const Common::Exception&) {
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
