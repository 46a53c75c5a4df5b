#pragma once
#include <cstdint>

// True when Val lies between the two bounds, both included, given in either order.
bool ComprisEntre(int32_t Val, int32_t TheMin, int32_t TheMax);

int32_t Max(int32_t A, int32_t B);
int64_t Max(int64_t A, int64_t B);
int32_t Min(int32_t A, int32_t B);
int64_t Min(int64_t A, int64_t B);
