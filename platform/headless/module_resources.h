// The compiled resources of the program under test, embedded in the test
// binary; the headless backend treats them as its resource module.
#pragma once

#include <cstddef>
#include <cstdint>

extern const std::uint8_t g_moduleResources[];
extern const std::size_t g_moduleResourcesSize;
