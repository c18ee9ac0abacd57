#pragma once
// Damaged copies of a good file's text, the same for every run: bytes
// changed, removed, repeated or cut off, to show a reader never trusts them.

#include <cstdint>
#include <random>
#include <string>

inline std::string cfg_mutated(const std::string& good, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text = good;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        switch (random() % 5) {
        case 0:
            text[at] = static_cast<char>(random() % 256);
            break;
        case 1:
            text.erase(at, 1 + random() % 16);
            break;
        case 2:
            text.insert(at, text.substr(at, 1 + random() % 64));
            break;
        case 3:
            text.resize(at);
            break;
        default:
            text.insert(at, 1, "0123456789,.-e\n\r<>/\"&;"[random() % 22]);
            break;
        }
    }
    return text;
}
