/*
 * Gives each test a freshly started engine with a document, page and parse context that point at
 * one another, and releases them afterwards. Make, Path, Text and Group draw visuals from the
 * page's pool, so these go with the pool and are not freed one by one. Append puts visuals on the
 * top-level chain and Children puts them under a group; Chain, TopChain and TreeConsistent read
 * the links back for the assertions.
 */
#pragma once
// A page of the page model put together by hand for the visual, group and
// graphics-state tests: its pool, parse context, current and saved states,
// an empty group stack and the root visual, in a running engine.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"

namespace zqvis_test {

using namespace kzr::PageModel;

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends any engine still running in the process, so that the init below starts from nothing
        // whatever ran before.
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        m_doc = static_cast<ZQDoc*>(std::calloc(1, sizeof(ZQDoc)));
        m_page = static_cast<ZQPage*>(std::calloc(1, sizeof(ZQPage)));
        m_parse = static_cast<ZQParseContext*>(std::calloc(1, sizeof(ZQParseContext)));
        m_page->gstate = static_cast<ZQGState*>(std::calloc(1, sizeof(ZQGState)));
        m_page->savedStates = static_cast<ZQGState*>(std::calloc(kZQGStateStackSize, sizeof(ZQGState)));
        ASSERT_TRUE(m_doc && m_page && m_parse && m_page->gstate && m_page->savedStates);
        m_doc->pool = vqnChainCreate(1 << 16);
        m_page->pool = vqnChainCreate(1 << 16);
        // The parse context borrows the page's pool, which is why TearDown frees two pools and not
        // three.
        m_parse->pool = m_page->pool;
        // Tops and cache indices start at -1, meaning no entry; the zero left by calloc would name
        // entry 0.
        m_parse->optionalTop = -1;
        m_parse->markedTop = -1;
        m_parse->extGStateCacheIndex = -1;
        m_parse->page = m_page;
        m_parse->doc = m_doc;
        m_doc->parse = m_parse;
        m_page->doc = m_doc;
        m_page->parse = m_parse;
        m_page->groupStack.top = -1;
        // The root only heads the top-level chain: the first real visual is root->next, and with
        // the insertion point on the root the first Append lands there.
        m_page->root = zqVisCreate(m_page->pool, kZQVisFormEnd, nullptr);
        m_page->insertion = m_page->root;
        zqGStateReset(m_page);
    }
    void TearDown() override {
        zqDocFreeColourTable(m_doc);
        vqnBufferFree(m_page->removedIndices);
        vqnChainFree(m_page->pool, __FILE__, __LINE__);
        vqnChainFree(m_doc->pool, __FILE__, __LINE__);
        std::free(m_page->savedStates);
        std::free(m_page->gstate);
        std::free(m_parse);
        std::free(m_page);
        std::free(m_doc);
        zqdTerm();
        vqnClearError();
    }

    // A path visual of the paint code, its quad the upright box given.
    ZQPathVis* Path(std::uint16_t code, VqnRect box = {1, 0, 0, 1}) {
        auto* path = static_cast<ZQPathVis*>(zqVisCreate(m_page->pool, kZQVisPath, nullptr));
        path->paintKind = code;
        zqMatrixIdentity(&path->matrix);
        VqnQuad quad;
        vqnQuadFromRect(&quad, &box);
        // Goes through the setter because that also brings the bounding box in step with the quad.
        zqVisSetQuad(path, &quad);
        return path;
    }
    ZQText* Text(std::uint8_t mode) {
        ZQText* text = zqTextVisCreate(m_doc, m_page->pool, nullptr);
        zqTextSetRenderMode(text, mode);
        return text;
    }
    ZQVis* Make(std::uint8_t kind) { return zqVisCreate(m_page->pool, kind, nullptr); }
    ZQGroup* Group(std::uint8_t subkind) {
        auto* group = static_cast<ZQGroup*>(Make(kZQVisGroup));
        // Replaces the subkind set at creation. Only the tag changes: a galley or form that needs
        // its larger record must come from Make with its own kind.
        group->subkind = subkind;
        return group;
    }
    // Appends the visuals in order after the page's insertion point.
    void Append(std::initializer_list<ZQVis*> visuals) {
        // The insertion point moves to each visual added at the end, so {a, b} gives a, then b;
        // with a fixed point the order would be reversed.
        for (ZQVis* v : visuals) zqVisInsertAfter(m_page, m_page->insertion, v);
    }
    // Makes the visuals the children of the group, in order.
    static void Children(ZQGroup* group, std::initializer_list<ZQVis*> visuals) {
        ZQVis* last = nullptr;
        for (ZQVis* v : visuals) {
            if (!last) zqGroupSetFirstChild(group, v);
            else zqVisInsertAfter(nullptr, last, v);
            last = v;
        }
    }
    static std::vector<ZQVis*> Chain(ZQVis* first) {
        std::vector<ZQVis*> out;
        // The cap ends the walk if the links form a cycle, so a broken chain fails a comparison
        // instead of hanging the test.
        for (ZQVis* v = first; v && out.size() < 100000; v = v->next) out.push_back(v);
        return out;
    }
    std::vector<ZQVis*> TopChain() const { return Chain(m_page->root->next); }
    // Every member of every chain below the root names its group, and every
    // previous link points back.
    bool TreeConsistent() const {
        // Each entry pairs the head of a chain with the group its members must name; top-level
        // visuals must name none.
        std::vector<std::pair<ZQVis*, ZQGroup*>> work{{m_page->root->next, nullptr}};
        while (!work.empty()) {
            auto [first, group] = work.back();
            work.pop_back();
            // The first member's previous link leads to its group, or to the root at top level,
            // not to null.
            ZQVis* prev = group ? static_cast<ZQVis*>(group) : m_page->root;
            for (ZQVis* v = first; v; prev = v, v = v->next) {
                if (v->group != group || v->prev != prev) return false;
                if (v->kind == kZQVisGroup) work.push_back({static_cast<ZQGroup*>(v)->firstChild, static_cast<ZQGroup*>(v)});
            }
        }
        return true;
    }
    ZQDict* Dict() { return zqDictCreate(m_doc, m_doc->pool); }
    void PutName(ZQDict* dict, const char* key, const char* name) {
        ZQObj value;
        zqDictPut(dict, m_doc->pool, key, zqObjMakeName(&value, zqAtomText(zqAtomIntern(name))));
    }
    void PutReal(ZQDict* dict, const char* key, float number) {
        ZQObj value;
        zqDictPut(dict, m_doc->pool, key, zqObjMakeReal(&value, number));
    }
    void PutBool(ZQDict* dict, const char* key, int on) {
        ZQObj value;
        zqDictPut(dict, m_doc->pool, key, zqObjMakeBool(&value, on));
    }

    ZQDoc* m_doc = nullptr;
    ZQPage* m_page = nullptr;
    ZQParseContext* m_parse = nullptr;
};

}  // namespace zqvis_test
