#pragma once
// Memory for gumbo's parses. A parse makes many small blocks (a node, a name, an attribute), and
// its tree is freed all at once: here the parser takes them from large blocks of this arena, a
// freed one goes to a list of its size for the parser's next request, and the whole tree goes
// with one Reset (or the arena) instead of one free per node. A freed tree thus leaves a few
// large blocks behind, which later allocations of the program reuse, rather than thousands of
// small holes among them.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <gumbo.h>

class TGumboArena {
public:
    TGumboArena() = default;
    ~TGumboArena();
    TGumboArena(const TGumboArena&) = delete;
    TGumboArena& operator=(const TGumboArena&) = delete;

    // Parses the text with parse errors not collected, within the bounds of ParseBounds.h: a
    // hostile text (a tag with 100,000 attributes, elements nested 100,000 deep) would make the
    // parse quadratic, and is given within bounds that no ordinary page reaches. The output lives
    // until Reset or the arena's end; it is never handed to gumbo_destroy_output.
    GumboOutput* Parse(std::string_view text);
    // Frees every parse made so far.
    void Reset();

private:
    static void* Allocate(void* arena, size_t size);
    static void Deallocate(void* arena, void* block);
    void* Take(size_t size);
    void Give(void* block);

    static constexpr size_t Unit = 8;             // sizes are counted in units; the header is one
    static constexpr size_t MaxSmallUnits = 64;   // larger blocks come from malloc one by one
    static constexpr size_t ChunkBytes = 64u << 10;

    std::vector<void*> FChunks;
    char* FNext = nullptr;
    size_t FLeft = 0;
    void* FFree[MaxSmallUnits + 1] = {};          // by size in units, header included
    std::unordered_set<void*> FLarge;
    // The bounded texts of the parses: their trees point into them. A deque never moves them.
    std::deque<std::string> FBoundedTexts;
};
