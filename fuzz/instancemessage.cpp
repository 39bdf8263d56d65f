// The bytes a second launch sends to the running application. A message read whole
// must say the same when sent again.
#include "shell/singleinstance.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray received(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const SingleInstance::Message message = SingleInstance::parse(received);
    if (message.state != SingleInstance::Message::State::complete) {
        return 0;
    }
    const SingleInstance::Message again = SingleInstance::parse(SingleInstance::frame(message.arguments));
    if (again.state != SingleInstance::Message::State::complete || again.arguments != message.arguments) {
        __builtin_trap();
    }
    return 0;
}
