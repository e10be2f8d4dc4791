/*
 * Gives text its storage: in place up to 38 bytes, otherwise one counted heap block.
 */
#include "Foundation/ValueText.h"

#include <cstdlib>
#include <new>

char* ValueText::prepare(size_t size) {
    if (size <= kInline) {
        setInlineSize(size);
        return inline_;
    }
    void* memory = ::operator new(sizeof(Block) + size + 1);
    Block* b = new (memory) Block;
    b->refs.store(1, std::memory_order_relaxed);
    bytesOf(b)[size] = '\0';
    std::memcpy(inline_, &b, sizeof b);
    std::memcpy(inline_ + sizeof b, &size, sizeof size);
    inline_[kTag] = kSharedTag;
    return bytesOf(b);
}

// Leaves the tag and pointer bytes as they were, so a holder that lives on must set a new form.
void ValueText::release() noexcept {
    if (!isShared())
        return;
    Block* b = block();
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    b->~Block();
    ::operator delete(b);
}
