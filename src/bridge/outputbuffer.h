#pragma once

#include <cstddef>
#include <string_view>

class ChildProcess;

// What one run's child prints, collected up to a cap: a single block of memory that
// belongs to the run. The pipe is read straight into it, without clearing it first; it
// grows by doubling as the output does, never past one byte more than the cap, and goes
// back to the allocator with the buffer.
class OutputBuffer final
{
public:
    explicit OutputBuffer(std::size_t cap) : m_cap(cap) {}
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Appends the child's next output, at most `chunk` bytes at a time. Returns false at
    // the end of the output, and as soon as the output is longer than the cap.
    bool readFrom(ChildProcess &child, std::size_t chunk);
    bool overCap() const { return m_size > m_cap; }
    std::string_view bytes() const { return {m_data, m_size}; }

private:
    std::size_t m_cap;
    char *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
