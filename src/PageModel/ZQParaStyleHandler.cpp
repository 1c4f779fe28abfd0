#include "PageModel/ZQParaStyle.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kzr::PageModel {

namespace {

// The page model's debug log writes nothing; its messages mark the call points.
void DebugLog(const char*, ...) {}

ZQObj* GetOf(ZQDict* dict, const char* key, std::uint8_t kind) {
    if (!dict) return nullptr;
    return zqDictGetObj(dict, key, kind);
}

ZQDict* DictOf(ZQDict* dict, const char* key) {
    ZQObj* v = GetOf(dict, key, kZQDict);
    return v ? v->val.dict : nullptr;
}

const char* NameOf(ZQDict* dict, const char* key) {
    ZQObj* v = GetOf(dict, key, kZQName);
    return v ? v->val.name : nullptr;
}

bool IntOf(ZQDict* dict, const char* key, std::int64_t* out) {
    ZQObj* v = GetOf(dict, key, kZQInt);
    if (!v) return false;
    *out = zqObjGetInt(v);
    return true;
}

std::int64_t Abs(std::int64_t v) { return v < 0 ? -v : v; }

int Append(ZQArray* list, ZQDict* dict) {
    if (!list) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    ZQObj value{};
    return zqArrayAppend(list, zqObjMakeDict(&value, dict));
}

}  // namespace

// Open addressing over galley numbers, in the document's pool (a full table
// is left there and a twice larger one made).
struct ZQGalleyIndex {
    struct Slot {
        std::int64_t number;
        std::int64_t page;
        std::uint8_t used;
        // Galleys of this number are on more than one page.
        std::uint8_t manyPages;
    };
    Slot* slots;
    std::int64_t capacity;
    std::int64_t count;
    // Entries of the "Galley" list already in the table.
    std::int32_t indexed;
};

namespace {

ZQGalleyIndex::Slot* Find(ZQGalleyIndex* index, std::int64_t number) {
    if (!index->slots) return nullptr;
    const auto mask = static_cast<std::uint64_t>(index->capacity - 1);
    std::uint64_t k = (static_cast<std::uint64_t>(number) * 0x9E3779B97F4A7C15ull) & mask;
    while (index->slots[k].used && index->slots[k].number != number) k = (k + 1) & mask;
    return &index->slots[k];
}

bool Grow(ZQDoc* doc, ZQGalleyIndex* index) {
    const std::int64_t capacity = index->capacity ? index->capacity * 2 : 64;
    auto* slots = static_cast<ZQGalleyIndex::Slot*>(
        vqnChainAlloc(doc->pool, static_cast<std::size_t>(capacity) * sizeof(ZQGalleyIndex::Slot)));
    if (!slots) return false;
    for (std::int64_t k = 0; k < capacity; ++k) slots[k] = ZQGalleyIndex::Slot{};
    ZQGalleyIndex old = *index;
    index->slots = slots;
    index->capacity = capacity;
    for (std::int64_t k = 0; k < old.capacity; ++k)
        if (old.slots[k].used) *Find(index, old.slots[k].number) = old.slots[k];
    return true;
}

bool Note(ZQDoc* doc, ZQGalleyIndex* index, std::int64_t number, std::int64_t page) {
    if ((index->count + 1) * 2 > index->capacity && !Grow(doc, index)) return false;
    ZQGalleyIndex::Slot* slot = Find(index, number);
    if (!slot->used) {
        *slot = ZQGalleyIndex::Slot{number, page, 1, 0};
        ++index->count;
    } else if (slot->page != page) {
        slot->manyPages = 1;
    }
    return true;
}

// The index, brought up to the list (which others may have appended to).
ZQGalleyIndex* GalleyIndex(ZQDoc* doc, ZQStyleLists* lists) {
    if (!lists->galleyIndex) {
        auto* index = static_cast<ZQGalleyIndex*>(vqnChainAlloc(doc->pool, sizeof(ZQGalleyIndex)));
        if (!index) return nullptr;
        *index = ZQGalleyIndex{};
        lists->galleyIndex = index;
    }
    ZQGalleyIndex* index = lists->galleyIndex;
    ZQArray* galleys = zqDocStyleList(doc, "Galley");
    for (; index->indexed < zqArrayCount(galleys); ++index->indexed) {
        ZQObj* item = zqArrayGet(galleys, index->indexed);
        ZQDict* g = item && item->kind == kZQDict ? item->val.dict : nullptr;
        std::int64_t id = 0, pg = 0;
        if (!g || !IntOf(g, "ID", &id) || !IntOf(g, "Pg", &pg)) continue;
        if (!Note(doc, index, Abs(id), pg)) return nullptr;
    }
    return index;
}

// Whether a galley of another page already has this number.
bool NumberTaken(ZQDoc* doc, ZQStyleLists* lists, std::int64_t number, std::int32_t pageNumber) {
    ZQGalleyIndex* index = GalleyIndex(doc, lists);
    ZQGalleyIndex::Slot* slot = index ? Find(index, number) : nullptr;
    return slot && slot->used && (slot->manyPages || slot->page != pageNumber);
}

int HandleGalley(ZQParseContext* context, ZQDoc* doc, ZQStyleLists* lists, ZQDict* galley) {
    const std::int32_t pageNumber = zqPageNumber(context->page);
    std::int64_t id = 0;
    if (IntOf(galley, "ID", &id)) {
        std::int64_t number = Abs(id);
        const bool taken = NumberTaken(doc, lists, number, pageNumber);
        if (taken) DebugLog("Masking multiply defined GID: %d\n", static_cast<int>(id));
        if (taken || lists->renumberGalleys) {
            number = zqDocNextNumber(doc);
            if (zqStylePutInt(galley, "ID", static_cast<std::int32_t>(number))) return vqnGetError();
            // The neighbours named the old number.
            if (GetOf(galley, "NextID", kZQInt)) zqStylePutObj(galley, "NextID", nullptr);
            if (GetOf(galley, "PrevID", kZQInt)) zqStylePutObj(galley, "PrevID", nullptr);
        }
        if (zqStylePutInt(galley, "Pg", pageNumber)) return vqnGetError();
        context->galleyNumber = static_cast<std::uint32_t>(number);
        if (number > lists->largestGalley) lists->largestGalley = static_cast<std::uint32_t>(number);
    }
    return Append(zqDocStyleList(doc, "Galley"), galley);
}

int HandlePara(ZQParseContext* context, ZQDoc* doc, ZQStyleLists* lists, ZQDict* para) {
    const char* name = NameOf(para, "Name");
    if (!name) {
        DebugLog("Missing name for morwen para\n");
        ++lists->readResets;
        VQN_SET_ERROR(kVqnNoSuchObject, "Name for para");
        return kVqnNoSuchObject;
    }
    ZQDict* resources = DictOf(context->page ? context->page->pageDict : nullptr, "Resources");
    ZQDict* style = DictOf(DictOf(resources, "Para"), name);
    if (!style) {
        DebugLog("Ignoring - Missing resources for morwen %s\n", name);
        return vqnClearError();
    }
    return zqStyleRegister(&context->lastParaStyle, doc, style);
}

}  // namespace

int zqStyleHandleDict(ZQParseContext* context, ZQDict* dict) {
    const char* type = NameOf(dict, "Type");
    if (!context || !type) return vqnClearError();
    ZQDoc* doc = context->doc ? context->doc : (context->page ? context->page->doc : nullptr);
    ZQStyleLists* lists = zqDocStyleLists(doc);
    if (!lists) return vqnGetError();
    if (context->page) context->page->stylesPresent = 1;
    // A dictionary read with a page lives in the page's pool; the lists outlive it.
    ZQDict* kept = zqDocKeepDict(doc, dict);
    if (!kept) return vqnGetError() ? vqnGetError() : kVqnNoMemory;

    if (std::strcmp(type, "Galley") == 0) return HandleGalley(context, doc, lists, kept);
    if (std::strcmp(type, "Field") == 0) return Append(zqDocStyleList(doc, "Field"), kept);
    if (std::strcmp(type, "Para") == 0) return HandlePara(context, doc, lists, kept);
    if (std::strcmp(type, "TextAttribs") == 0) {
        context->lastTextAttribs = kept;
        return vqnClearError();
    }
    DebugLog("** Possible uknown style type: %s\n", type);
    return Append(zqDocStyleList(doc, type), kept);
}

}  // namespace kzr::PageModel
