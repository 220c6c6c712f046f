#include "GumboArena.h"

#include "ParseBounds.h"

#include <cstdint>
#include <cstdlib>

namespace {
// Each block is preceded by one unit holding its size in units; 0 marks a large block.
using THeader = uint64_t;
static_assert(sizeof(THeader) == 8);

// The parser is C code that cannot pass an exception on and does not check for null: running
// out of memory ends the program here, as it would have inside the parser.
void* NewMemory(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) std::abort();
    return p;
}
}  // namespace

TGumboArena::~TGumboArena() { Reset(); }

GumboOutput* TGumboArena::Parse(std::string_view text) {
    std::string bounded;
    if (BoundMarkupForParse(text, bounded)) {
        FBoundedTexts.push_back(std::move(bounded));
        text = FBoundedTexts.back();
    }
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &TGumboArena::Allocate;
    options.deallocator = &TGumboArena::Deallocate;
    options.userdata = this;
    options.max_errors = 0;  // parse errors are not wanted, and a broken page has many
    return gumbo_parse_with_options(&options, text.data(), text.size());
}

void TGumboArena::Reset() {
    FBoundedTexts.clear();
    for (void* chunk : FChunks) std::free(chunk);
    FChunks.clear();
    for (void* block : FLarge) std::free(static_cast<THeader*>(block) - 1);
    FLarge.clear();
    FNext = nullptr;
    FLeft = 0;
    for (void*& list : FFree) list = nullptr;
}

void* TGumboArena::Allocate(void* arena, size_t size) { return static_cast<TGumboArena*>(arena)->Take(size); }

void TGumboArena::Deallocate(void* arena, void* block) {
    if (block) static_cast<TGumboArena*>(arena)->Give(block);
}

void* TGumboArena::Take(size_t size) {
    const size_t units = (size + Unit - 1) / Unit + 1;
    if (units > MaxSmallUnits) {
        auto* header = static_cast<THeader*>(NewMemory(size + sizeof(THeader)));
        *header = 0;
        void* block = header + 1;
        FLarge.insert(block);
        return block;
    }
    if (void* block = FFree[units]) {
        FFree[units] = *static_cast<void**>(block);
        return block;
    }
    const size_t bytes = units * Unit;
    if (FLeft < bytes) {
        // What is left of the chunk stays unused: at most one small block's worth.
        FNext = static_cast<char*>(NewMemory(ChunkBytes));
        FChunks.push_back(FNext);
        FLeft = ChunkBytes;
    }
    auto* header = reinterpret_cast<THeader*>(FNext);
    FNext += bytes;
    FLeft -= bytes;
    *header = units;
    return header + 1;
}

void TGumboArena::Give(void* block) {
    THeader* header = static_cast<THeader*>(block) - 1;
    const THeader units = *header;
    if (units == 0) {
        FLarge.erase(block);
        std::free(header);
        return;
    }
    *static_cast<void**>(block) = FFree[units];
    FFree[units] = block;
}
