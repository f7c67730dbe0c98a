#include "FuzzLoaders.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzzLoaders(data, size))
        std::abort();
    return 0;
}
