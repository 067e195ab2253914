// CRC-32 as in IEEE 802.3 (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// inversion), table driven. Image headers and save chunks carry it, so it must match the
// standard exactly.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t qelCrc32(const void* bytes, size_t length);

// Start hook of the CRC module; returns 0.
int qelCrc32ModuleStart();
