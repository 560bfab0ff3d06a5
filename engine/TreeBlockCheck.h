#pragma once

#include <cstddef>

// Checks a block before the framework's value-tree reader sees it. That reader
// trusts every count and length it finds (it sizes arrays from them before
// reading) and recurses once per nesting level, so a crafted block could make
// it allocate gigabytes, spin for minutes or run out of stack. Its property
// lookup is also linear, so a tree with 100000 properties takes seconds.
struct TreeBlockCheck
{
    static constexpr int maxDepth = 64;
    static constexpr int maxPropertiesPerTree = 256;

    // True when the block starts with one complete tree in the framework's
    // binary form, nested at most maxDepth levels (trees and arrays), with at
    // most maxPropertiesPerTree properties in each tree and every count and
    // length within the bytes that follow it. Bytes after the tree are allowed.
    static bool isReadable (const void* data, size_t size);
};
