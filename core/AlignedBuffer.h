#pragma once
// A block buffer that starts on a page boundary.
//
// read() into a buffer whose address differs from the file offset by a few bytes modulo the page size
// is several times slower than into an aligned one, and large heap blocks start 16 bytes past a page.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace tessevo {

class AlignedBuffer {
public:
    static constexpr std::size_t kPage = 4096;

    explicit AlignedBuffer(std::size_t size)
        : size_(size), data_(static_cast<char*>(std::aligned_alloc(kPage, RoundUp(size))))
    {
        if (!data_)
            throw std::bad_alloc();
    }
    ~AlignedBuffer() { std::free(data_); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    static std::size_t RoundUp(std::size_t size) { return (size + kPage - 1) / kPage * kPage; }

    std::size_t size_;
    char* data_;
};

}  // namespace tessevo
