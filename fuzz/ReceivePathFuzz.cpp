// libFuzzer entry: arbitrary bytes from the recorder into the receive path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSession.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("RZ7300M_QUIET_TRACE", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunRecorderBytes(data, size);
    return 0;
}
