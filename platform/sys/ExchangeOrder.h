// The newest-first order the saved lists have always been put in: each
// position exchanged with every later entry of a strictly larger key, in
// turn. It is not a stable sort (keys A=1, B=1, C=2 give C, B, A), and the
// order reaches the files the lists are saved to, so it is kept exactly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/sys/WinTypes.h"

// Where each place's entry comes from: the exchanges run over the keys and
// the entries' places only, so the entries themselves move once.
inline std::vector<size_t> ExchangeOrder(std::vector<DWORD> key)
{
    const size_t n = key.size();
    std::vector<size_t> from(n);
    for (size_t i = 0; i < n; ++i)
        from[i] = i;
    // Before position i's pass the positions ahead of it hold the i largest
    // keys, so the largest left is largest[i]: once position i holds it, no
    // later entry is strictly larger and the pass has nothing more to do.
    std::vector<DWORD> largest = key;
    std::sort(largest.begin(), largest.end(), std::greater<DWORD>());
    for (size_t i = 0; i + 1 < n; ++i)
        for (size_t j = i + 1; j < n && key[i] < largest[i]; ++j)
            if (key[i] < key[j]) {
                std::swap(key[i], key[j]);
                std::swap(from[i], from[j]);
            }
    return from;
}

// Puts `items` in the exchange order of `keyOf(item)`.
template <class T, class KeyOf> void SortByExchangeOrder(std::vector<T>* items, KeyOf keyOf)
{
    std::vector<DWORD> key;
    key.reserve(items->size());
    bool ordered = true;
    for (const T& item : *items) {
        key.push_back(keyOf(item));
        ordered = ordered && (key.size() == 1 || key[key.size() - 2] >= key.back());
    }
    // Already largest first: the exchanges would swap nothing.
    if (ordered)
        return;
    std::vector<T> sorted;
    sorted.reserve(items->size());
    for (size_t k : ExchangeOrder(std::move(key)))
        sorted.push_back(std::move((*items)[k]));
    items->swap(sorted);
}
