// libFuzzer target: any bytes as a profile file (".pfl").
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzCheck(CheckProfileInput, data, size);
}
