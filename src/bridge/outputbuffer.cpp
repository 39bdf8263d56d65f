#include "outputbuffer.h"

#include "childprocess.h"

#include <algorithm>
#include <cstdlib>
#include <new>

OutputBuffer::~OutputBuffer()
{
    std::free(m_data);
}

bool OutputBuffer::readFrom(ChildProcess &child, std::size_t chunk)
{
    // One byte past the cap is enough to tell that the output is too long.
    const std::size_t bound = m_cap + 1;
    if (m_size >= bound) {
        return false;
    }
    const std::size_t wanted = std::min(m_size + chunk, bound);
    if (wanted > m_capacity) {
        const std::size_t capacity = std::min(std::max(wanted, 2 * m_capacity), bound);
        // realloc keeps what was read and clears nothing; large blocks are remapped, not copied.
        char *grown = static_cast<char *>(std::realloc(m_data, capacity));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        m_data = grown;
        m_capacity = capacity;
    }
    const std::size_t n = child.read(m_data + m_size, wanted - m_size);
    m_size += n;
    return n > 0 && !overCap();
}
