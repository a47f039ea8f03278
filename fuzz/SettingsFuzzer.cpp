// libFuzzer target: any bytes as the settings store's file.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzCheck(CheckSettingsInput, data, size);
}
